/** The comparison dialog, view, change list and summary in the root, over the mock back end. */
import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { MockBackend } from '../../tests/mock/backend';
import { makeChange, makePlace, makeResult, makeSpan, makeStats, makeText } from '../../tests/mock/comparison';
import { dialogTitle, errorNotices, settle, startRoot } from '../../tests/unit/root';

const FILES = {
  '/d/договор.pdf': { pageCount: 2 },
  '/d/README': { pageCount: 0 },
  '/d/v2.docx': { pageCount: 0 },
  '/d/v1.txt': { pageCount: 0 },
};

const HOSTILE = '<img src=x onerror="window.__owned=1">';

function withComparison(backend: MockBackend) {
  const text = makeSpan(0, 1, makePlace(null, 0, 0));
  backend.comparison = {
    result: makeResult(
      [
        makeChange(0, 'replace', { a: { ...text, text: `было ${HOSTILE}` }, b: { ...text, text: 'стало' }, before: 'до', after: 'после' }),
        makeChange(1, 'insert', { b: makeSpan(1, 2, makePlace(null, 0, 1)) }),
        makeChange(2, 'delete', { a: makeSpan(1, 2, makePlace(null, 0, 1)), minor: 'punct' }),
      ],
      { summary: makeStats({ similarity: 0.9996, replaced: 1, inserted: 1, minor: 1, boilerplate: [3, 4] }) },
    ),
    texts: { a: makeText(['было слово', 'ещё']), b: makeText(['стало слово', 'новое ещё']) },
  };
}

/** These tests walk the whole root through many steps; on a loaded machine they need longer than 5 s. */
const WALK_MS = 20_000;

const problems = () => [...document.querySelectorAll('.cmp-problem')].map((p) => p.textContent);
const compareButton = () => within(screen.getByRole('dialog')).getByRole('button', { name: 'Сравнить' }) as HTMLButtonElement;

describe('the comparison dialog', () => {
  it('starts with the active tab, names its problems, keeps its options and resets its sides', async () => {
    const root = await startRoot(FILES, { setup: withComparison });
    await root.open('/d/договор.pdf');
    await root.menu('compare');
    expect(dialogTitle()).toBe('Сравнить документы');
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Закрыть');
    expect((screen.getByLabelText('Что было') as HTMLSelectElement).value).toBe('doc:0');
    expect(compareButton().disabled).toBe(true);

    const chooseB = async (path: string) => {
      root.backend.openAnswers.push(path);
      fireEvent.click(screen.getAllByRole('button', { name: 'Выбрать…' })[1]);
      await settle();
    };
    await chooseB('/d/README');
    expect(problems()).toEqual(['Формат .? не поддерживается. Можно: PDF, JPG, PNG, TIFF, DOCX, XLSX, TXT, MD']);
    await chooseB('/d/договор.pdf');
    expect(problems()).toEqual(['Это один и тот же файл']);
    expect(compareButton().disabled).toBe(true);
    expect(root.backend.dialogCalls.at(-1)?.options).toMatchObject({ title: 'Что стало', multiple: false });

    await chooseB('/d/v2.docx');
    expect(problems()).toEqual([]);
    const caseBox = screen.getByLabelText('Регистр букв') as HTMLInputElement;
    expect(caseBox.checked).toBe(true);
    fireEvent.click(caseBox);
    fireEvent.click(compareButton());
    await settle();
    expect(root.backend.callsOf('compare_start')).toEqual([
      { a: { kind: 'document', id: 0 }, b: { kind: 'file', path: '/d/v2.docx' }, options: { ignoreCase: true, ignorePunct: false } },
    ]);
    expect(dialogTitle()).toBeNull();
    expect(screen.getByRole('tab', { name: /договор\.pdf ↔ v2\.docx/ }).getAttribute('aria-selected')).toBe('true');

    await root.menu('compare');
    expect((screen.getByLabelText('Регистр букв') as HTMLInputElement).checked).toBe(false);
    expect((screen.getByLabelText('Что стало') as HTMLSelectElement).value).toBe('');
    fireEvent.keyDown(window, { key: 'Escape' });
    await settle();
    expect(dialogTitle()).toBeNull();
  }, WALK_MS);
});

describe('a comparison on screen', () => {
  async function shown() {
    const root = await startRoot(FILES, { setup: withComparison });
    await root.open('/d/договор.pdf');
    act(() => root.backend.emit('menu', 'compare'));
    await settle();
    root.backend.openAnswers.push('/d/v2.docx');
    fireEvent.click(screen.getAllByRole('button', { name: 'Выбрать…' })[1]);
    await settle();
    fireEvent.click(compareButton());
    await settle();
    // The inspector starts on the assistant's tab; the summary is on the comparison's.
    fireEvent.click(screen.getByRole('tab', { name: 'Сравнение' }));
    return root;
  }

  it('shows the progress, then the list, the marks, the summary and the counter of the toolbar', async () => {
    const root = await shown();
    expect(document.querySelector('.cmp-overlay')?.textContent).toBe('Открываю документы…');
    expect(screen.getByRole('list', { name: 'Изменения' }).textContent).toBe('Сравнение идёт…');
    root.backend.finishComparison(1);
    await settle();
    expect(document.querySelector('.cmp-overlay')).toBeNull();
    const list = screen.getByRole('list', { name: 'Изменения' });
    expect(within(list).getAllByRole('listitem').map((e) => e.className)).toEqual(['change rep', 'change ins', 'change del']);
    expect(document.querySelector('.chips-head')?.textContent).toBe('3 из 3');
    expect([...document.querySelectorAll('.chip')].map((c) => c.textContent)).toEqual([
      'Вставки 1',
      'Удаления 0',
      'Замены 1',
      'Перемещения 0',
      'Мелкие 1',
      'Сомнительные 0',
    ]);
    expect(document.querySelector('.cmp-count')?.textContent).toBe('– из 3');
    // Pane B is the text of the DOCX side, its changed tokens marked.
    const marked = [...document.querySelectorAll('.text-pane .t-tok.mark')].map((t) => [t.textContent, t.className]);
    expect(marked).toEqual([
      ['стало', 't-tok mark rep'],
      ['слово', 't-tok mark ins'],
    ]);
    expect(screen.getByText('99,9 %')).toBeTruthy();
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('100');
    expect(screen.getByText('Колонтитулы и номера страниц не сравнивались: 3 и 4 слова.')).toBeTruthy();

    fireEvent.click(within(list).getAllByRole('listitem')[0]);
    await settle();
    expect(document.querySelector('.cmp-count')?.textContent).toBe('1 из 3');
    expect(within(list).getAllByRole('listitem')[0].className).toBe('change rep current');
    expect(document.querySelector('.text-pane .t-tok.mark.cur')?.textContent).toBe('стало');
    expect(screen.getByText('A: строка 1, B: строка 1')).toBeTruthy();

    // The kind chips off leave the minor deletion alone; off as well, nothing is listed.
    for (const name of ['Вставки 1', 'Удаления 0', 'Замены 1', 'Перемещения 0']) fireEvent.click(screen.getByRole('button', { name }));
    expect(within(list).queryAllByRole('listitem').map((e) => e.className)).toEqual(['change del']);
    fireEvent.click(screen.getByRole('button', { name: 'Мелкие 1' }));
    expect(document.querySelector('.chips-head')?.textContent).toBe('По фильтрам ничего');
    expect(document.querySelector('.cmp-count')?.textContent).toBe('нет изменений');
  }, WALK_MS);

  it('shows texts from files as text only', async () => {
    const root = await shown();
    root.backend.finishComparison(1);
    await settle();
    fireEvent.click(within(screen.getByRole('list', { name: 'Изменения' })).getAllByRole('listitem')[0]);
    await settle();
    expect(document.querySelectorAll('.center img[src="x"], .sidebar img, .inspector img')).toHaveLength(0);
    expect(screen.getAllByText(`было ${HOSTILE}`).length).toBe(2);
    expect((window as unknown as { __owned?: number }).__owned).toBeUndefined();
    expect(errorNotices()).toEqual([]);
  }, WALK_MS);

  it('an identical pair shows the banner, "Различий нет" and "нет изменений"; "Готово" closes it', async () => {
    const root = await startRoot(FILES, {
      setup: (backend) => {
        backend.comparison = {
          result: makeResult([], { summary: makeStats({ similarity: 1, identical: true }) }),
          texts: { a: makeText(['то же']), b: makeText(['то же']) },
        };
        backend.handle('launch_compare', () => ['/d/v1.txt', '/d/v2.docx']);
      },
    });
    root.backend.finishComparison(1);
    await settle();
    expect(document.querySelector('.cmp-banner')?.textContent).toBe('Различий нет: тексты совпадают на 100 %.Готово');
    expect(document.querySelector('.chips-head')?.textContent).toBe('Различий нет');
    expect(document.querySelector('.cmp-count')?.textContent).toBe('нет изменений');
    fireEvent.click(within(document.querySelector('.cmp-banner') as HTMLElement).getByRole('button', { name: 'Готово' }));
    await settle();
    expect(document.querySelector('.compare')).toBeNull();
    expect(root.backend.callsOf('compare_close')).toEqual([{ id: 1 }]);
  }, WALK_MS);
});
