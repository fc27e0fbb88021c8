import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { makeDocumentView, makeEnhanceStatus, makeOcrStatus } from '../../tests/mock/fixtures';
import { settle, startRoot } from '../../tests/unit/root';
import type { DocumentView } from '../commands';
import type { CompareToolbarState } from '../state/compareTab';
import type { ZoomSetting } from '../base/types';
import { Toolbar, type ToolbarActions, type ToolbarProps } from './Toolbar';

function renderToolbar(fields: Partial<ToolbarProps> = {}) {
  const actions = new Proxy({} as Record<string, ReturnType<typeof vi.fn>>, {
    get: (target, name: string) => (target[name] ??= vi.fn()),
  });
  const props: ToolbarProps = {
    doc: makeDocumentView(),
    busy: false,
    zoom: 'fit',
    effectiveZoom: 87,
    sidebarOn: true,
    inspectorOn: false,
    searchOn: false,
    compare: null,
    actions: actions as unknown as ToolbarActions,
    ...fields,
  };
  const view = render(<Toolbar {...props} />);
  return { ...view, actions, rerender: (more: Partial<ToolbarProps>) => view.rerender(<Toolbar {...props} {...more} />) };
}

const bar = () => screen.getByRole('toolbar', { name: 'Панель инструментов' });
const button = (name: string) => within(bar()).getByRole('button', { name });
const enabled = (name: string) => !(button(name) as HTMLButtonElement).disabled;

describe('the toolbar without a document', () => {
  it('offers only opening, comparing and the panel toggles', () => {
    renderToolbar({ doc: null });
    const on = ['Открыть', 'Сравнить', 'Боковая панель', 'Инспектор'];
    const off = ['Найти', 'Сохранить', 'Печать', 'Экспорт', 'Предыдущая страница', 'Следующая страница', 'Мельче', 'Масштаб', 'Крупнее', 'Отменить', 'Повернуть страницу'];
    expect(on.map(enabled)).toEqual(on.map(() => true));
    expect(off.map(enabled)).toEqual(off.map(() => false));
    const field = within(bar()).getByRole('spinbutton', { name: 'Номер страницы' }) as HTMLInputElement;
    expect([field.value, field.disabled, field.max]).toEqual(['', true, '1']);
    expect(bar().textContent).toContain('из –');
  });
});

describe('the toolbar with a document', () => {
  it('has every control in its order, each button with its tooltip', () => {
    renderToolbar({ doc: makeDocumentView({ pageCount: 3, page: 1 }) });
    const controls = [...bar().querySelectorAll<HTMLElement>('.middle > .group [aria-label]')].map((c) => [
      c.getAttribute('aria-label'),
      c.getAttribute('title'),
    ]);
    expect(controls).toEqual([
      ['Открыть', 'Открыть PDF или картинку (Ctrl+O)'],
      ['Сохранить', 'Сохранить (Ctrl+S)'],
      ['Печать', 'Печать (Ctrl+P)'],
      ['Экспорт', 'Сохранить как, экспорт'],
      ['Сравнить', 'Сравнить с другим документом (Ctrl+Alt+C)'],
      ['Предыдущая страница', 'Предыдущая страница (Ctrl+↑)'],
      ['Номер страницы', null],
      ['Следующая страница', 'Следующая страница (Ctrl+↓)'],
      ['Мельче', 'Мельче (Ctrl+−)'],
      ['Масштаб', 'Масштаб'],
      ['Крупнее', 'Крупнее (Ctrl+=)'],
      ['Отменить', 'Отменить (Ctrl+Z)'],
      ['Повернуть страницу', 'Повернуть страницу по часовой (Ctrl+R), против — Ctrl+Shift+R'],
    ]);
  });

  it('enables by the document: saving when modified, undo when it can, the page buttons within the document', () => {
    const { rerender } = renderToolbar({ doc: makeDocumentView({ pageCount: 3, page: 0 }) });
    expect(['Сохранить', 'Отменить', 'Предыдущая страница', 'Следующая страница'].map(enabled)).toEqual([false, false, false, true]);
    rerender({ doc: makeDocumentView({ pageCount: 3, page: 2, modified: true, canUndo: true }) });
    expect(['Сохранить', 'Отменить', 'Предыдущая страница', 'Следующая страница'].map(enabled)).toEqual([true, true, true, false]);
    rerender({ doc: makeDocumentView({ pageCount: 3, page: 1, modified: true, canUndo: true }), busy: true });
    expect(['Открыть', 'Сохранить', 'Печать', 'Отменить', 'Предыдущая страница', 'Масштаб'].map(enabled)).toEqual([
      false, false, false, false, false, true,
    ]);
  });

  it.each([
    ['fit', 'По ширине', ['По ширине окна']],
    ['page', 'Страница', ['Страница целиком']],
    [100, '100 %', ['Реальный размер', '100 %']],
    [87.4, '87 %', []],
    [200, '200 %', ['200 %']],
  ] as Array<[ZoomSetting, string, string[]]>)('at zoom %s reads "%s" and ticks %o', (zoom, label, ticked) => {
    renderToolbar({ zoom });
    expect(button('Масштаб').textContent).toBe(label);
    fireEvent.click(button('Масштаб'));
    const entries = screen.getAllByRole('menuitem');
    expect(entries).toHaveLength(11);
    const tickedLabels = entries.filter((e) => e.querySelector('.check')?.textContent === '✓').map((e) => e.querySelectorAll('span')[1].textContent);
    expect(tickedLabels).toEqual(ticked);
  });

  it.each([
    [{ applied: false, running: false }, false, 'Улучшить файл', 'Выпрямить перекос, убрать шум, сделать текст чётче', true],
    [{ applied: true, running: false }, false, 'Исходный вид', 'Вернуть исходные картинки', true],
    [{ applied: false, running: true }, false, 'Улучшить файл', 'Улучшение идёт', false],
    [{ applied: true, running: false }, true, 'Исходный вид', 'Улучшение идёт', false],
  ])('enhancement %o, busy %s: "%s", "%s"', (status, busy, name, title, on) => {
    const doc = makeDocumentView({ enhance: makeEnhanceStatus({ available: true, ...status }) });
    const { actions } = renderToolbar({ doc, busy });
    const toggle = button(name);
    expect([toggle.title, enabled(name), toggle.getAttribute('aria-pressed')]).toEqual([title, on, String(status.applied)]);
    fireEvent.click(toggle);
    expect(actions.enhance).toHaveBeenCalledTimes(on ? 1 : 0);
  });

  it('has no enhancement item for a document without scans to enhance', () => {
    renderToolbar();
    expect(within(bar()).queryByRole('button', { name: 'Улучшить файл' })).toBeNull();
  });
});

describe('the busy indicator', () => {
  const running: CompareToolbarState = { count: 0, index: -1, sync: false, running: true, ready: false };
  const ocr = makeOcrStatus({ running: true, pagesToRecognize: [1, 2, 3, 4], pagesDone: [1] });
  const enhancing = makeEnhanceStatus({ available: true, running: true, done: 2, total: 7 });

  it.each([
    ['recognition', makeDocumentView({ ocr }), null, 'Распознаю: 1 из 4 стр.'],
    ['recognition and enhancement', makeDocumentView({ ocr, enhance: enhancing }), null, 'Улучшаю: 2 из 7 стр.'],
    ['enhancement and a comparison', makeDocumentView({ enhance: enhancing }), running, 'Сравниваю'],
    ['nothing', makeDocumentView(), null, null],
  ] as Array<[string, DocumentView, CompareToolbarState | null, string | null]>)('while %s runs reads %s', (_, doc, compare, text) => {
    renderToolbar({ doc, compare });
    const status = within(bar()).queryByRole('status');
    expect(status?.getAttribute('aria-label') ?? null).toBe(text);
    expect(status?.getAttribute('title') ?? null).toBe(text);
    expect(status?.textContent ?? null).toBe(text);
  });
});

describe('the page field', () => {
  async function withDocument() {
    const root = await startRoot({ '/d/отчёт.pdf': { pageCount: 12 } });
    await root.open('/d/отчёт.pdf');
    const field = screen.getByRole('spinbutton', { name: 'Номер страницы' }) as HTMLInputElement;
    return { root, field };
  }
  const typeAndPress = async (field: HTMLInputElement, text: string, key: string) => {
    act(() => field.focus());
    fireEvent.change(field, { target: { value: text } });
    fireEvent.keyDown(field, { key });
    await settle();
  };

  it.each(['0', '13', '2.5', ''])('ignores "%s" on Enter and shows the current page again', async (text) => {
    const { root, field } = await withDocument();
    await typeAndPress(field, text, 'Enter');
    expect(root.backend.callsOf('set_page')).toEqual([]);
    expect([field.value, document.activeElement === field]).toEqual(['1', false]);
  });

  it('goes to a page typed within the document, and Escape puts the current number back', async () => {
    const { root, field } = await withDocument();
    await typeAndPress(field, '12', 'Enter');
    expect(root.backend.callsOf('set_page')).toEqual([{ page: 11 }]);
    expect(field.value).toBe('12');
    await typeAndPress(field, '3', 'Escape');
    expect([field.value, document.activeElement === field, root.backend.callsOf('set_page').length]).toEqual(['12', false, 1]);
  });

  it('is what the go-to-page action focuses', async () => {
    const { root, field } = await withDocument();
    await root.menu('go-to-page');
    expect(document.activeElement).toBe(field);
  });
});
