/** The key table: the hints it writes, and the handler acting on exactly the keys the hints name. */
import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { startRoot } from '../../tests/unit/root';
import { ACTION_TEXTS, buttonTip, keyText, type ActionText, type TextedAction } from './keys';
import { shortcutFor, type KeyPress } from './shortcuts';

describe('key hints', () => {
  it.each([
    ['save', 'Ctrl+S'],
    ['save-as', 'Ctrl+Shift+S'],
    ['scan', 'Ctrl+Shift+N'],
    ['toggle-sidebar', 'Ctrl+Alt+S'],
    ['next-tab', 'Ctrl+Shift+]'],
    ['zoom-out', 'Ctrl+−'],
    ['prev-page', 'Ctrl+↑'],
    ['compare-next-change', 'Ctrl+Alt+↓'],
    ['export-md', undefined],
  ] as Array<[TextedAction, string | undefined]>)('%s reads %s', (action, text) => {
    expect(keyText(action)).toBe(text);
  });

  it('put the key after the tooltip text', () => {
    expect([buttonTip('open'), buttonTip('undo'), buttonTip('export-md')]).toEqual([
      'Открыть PDF или картинку (Ctrl+O)',
      'Отменить (Ctrl+Z)',
      'Экспорт в Markdown…',
    ]);
  });

  it('name keys that start their action and no other', () => {
    const state = { editingWord: false, comparisonShown: true, documentTabs: 2 };
    const started = Object.entries(ACTION_TEXTS).flatMap(([action, text]) =>
      ((text as ActionText).keys ?? []).map((chord) => {
        const press: KeyPress = {
          key: chord.key ?? '',
          code: chord.code ?? '',
          ctrlKey: true,
          metaKey: false,
          altKey: chord.alt ?? false,
          shiftKey: chord.shift ?? false,
          inField: false,
        };
        return [action, shortcutFor(press, state)];
      }),
    );
    expect(started.filter(([action, got]) => action !== got)).toEqual([]);
  });

  it('never write the other platform\'s key signs anywhere in the window', async () => {
    const root = await startRoot({ '/d/a.pdf': { pageCount: 3 }, '/d/b.pdf': { pageCount: 1 } });
    await root.open('/d/a.pdf', '/d/b.pdf');
    await root.menu('find');
    fireEvent.click(within(screen.getByRole('toolbar')).getByRole('button', { name: 'Масштаб' }));
    const texts = [...document.querySelectorAll('*')].flatMap((e) => [e.getAttribute('title') ?? '', e.textContent ?? '']);
    expect(texts.filter((t) => /[⌘⌥⇧⌫]/.test(t))).toEqual([]);
    expect(texts.filter((t) => t.includes('Ctrl+')).length).toBeGreaterThan(10);
  });
});
