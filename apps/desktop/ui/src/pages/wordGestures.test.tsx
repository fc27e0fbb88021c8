/**
 * The word layer's gestures in the root: clicks and drags, selections across pages, copying,
 * the keys of a selection, drawing areas in redaction mode, and words of an older version.
 */
import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { makeWord } from '../../tests/mock/fixtures';
import type { MockFile } from '../../tests/mock/backend';
import { notices, settle, startRoot, withClipboardAndPictures } from '../../tests/unit/root';
import { REDACT_BANNER } from './RedactBanner';

// In jsdom the area has no size: pages of 200 × 100 points are drawn at 4/3 pixels per point,
// 267 × 133 pixels, from (20, 20) down with 16 pixels between them (tops 20, 169, 318).
const TOPS = [20, 169, 318];
const LEFT = 20;
const P = 4 / 3;
/** The window point over a spot of a page given in points from its bottom left. */
const at = (page: number, xPt: number, yPt: number) => ({ clientX: LEFT + xPt * P, clientY: TOPS[page] + (100 - yPt) * P });

const line = (y: number, ...texts: string[]) => texts.map((t, i) => makeWord(i, t, { x: 10 + 40 * i, y, w: 30, h: 12 }));
/** A page's words in reading order, numbered as the program numbers them. */
const numbered = (...words: ReturnType<typeof makeWord>[]) => words.map((w, id) => ({ ...w, id }));

const clipboard = withClipboardAndPictures();

async function withPages(words: MockFile['words']) {
  const file: MockFile = { pageCount: 3, sizes: [[200, 100], [200, 100], [200, 100]], words };
  const root = await startRoot({ '/d/акт.pdf': file });
  await root.open('/d/акт.pdf');
  await settle();
  return root;
}

const box = (page: number, id: number) => document.querySelector(`.page-slot[data-page="${page}"] .word[data-id="${id}"]`)!;
const selectedBoxes = () =>
  [...document.querySelectorAll<HTMLElement>('.word.selected')].map((b) => `${b.closest<HTMLElement>('.page-slot')!.dataset.page}:${b.dataset.id}`);

async function drag(from: Element, start: { clientX: number; clientY: number }, to: { clientX: number; clientY: number }) {
  fireEvent.mouseDown(from, { button: 0, ...start });
  fireEvent.mouseMove(window, to);
  fireEvent.mouseUp(window, to);
  await settle();
}

const TWO_PAGES = {
  0: numbered(...line(80, 'Договор', 'поставки'), ...line(60, 'товара')),
  1: [...line(80, 'Акт', 'приёмки')],
  2: line(80, 'Счёт'),
};

describe('selecting words', () => {
  it('a drag of 3 pixels is a click: it picks the word and selects nothing', async () => {
    const root = await withPages(TWO_PAGES);
    const start = at(0, 20, 85);
    await drag(box(0, 0), start, { clientX: start.clientX + 3, clientY: start.clientY });
    expect(selectedBoxes()).toEqual([]);
    expect(document.querySelector<HTMLInputElement>('.word-input')?.value).toBe('Договор');
    expect(root.backend.callsOf('set_page').at(-1)).toEqual({ page: 0 });
  });

  it('a drag over two pages selects in reading order, copies both pages with an empty line between, and counts', async () => {
    await withPages(TWO_PAGES);
    await drag(box(0, 1), at(0, 60, 85), at(1, 20, 85));
    expect(selectedBoxes()).toEqual(['0:1', '0:2', '1:0']);
    expect(screen.getByRole('tab', { name: 'Текст' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('Выделено слов').nextSibling?.textContent).toBe('3');
    fireEvent.keyDown(window, { key: 'c', ctrlKey: true });
    await settle();
    expect(clipboard.texts).toEqual(['поставки\nтовара\n\nАкт']);
    expect(notices()).toEqual(['Скопировано: 20 зн.']);
    fireEvent.keyDown(window, { key: 'Escape' });
    await settle();
    expect(selectedBoxes()).toEqual([]);
    // The inspector goes back to the tab it showed before the selection.
    expect(screen.getByRole('tab', { name: 'ИИ Ассистент' }).getAttribute('aria-selected')).toBe('true');
  });

  it('Delete sends the editable selected words page by page; with only locked words it sends nothing', async () => {
    const root = await withPages({ ...TWO_PAGES, 1: [makeWord(0, 'Акт', { x: 10, y: 80, w: 30, h: 12, editable: false }), ...line(80, '', 'приёмки').slice(1)] });
    await drag(box(0, 2), at(0, 20, 65), at(1, 60, 85));
    fireEvent.keyDown(window, { key: 'Delete' });
    await settle();
    expect(root.backend.calls.filter((c) => ['set_page', 'delete_words'].includes(c.command)).slice(-4).map((c) => [c.command, c.args])).toEqual([
      ['set_page', { page: 0 }],
      ['delete_words', { wordIds: [2], page: 0 }],
      ['set_page', { page: 1 }],
      ['delete_words', { wordIds: [1], page: 1 }],
    ]);
    expect(selectedBoxes()).toEqual([]);

    const sent = root.backend.callsOf('delete_words').length;
    await drag(box(1, 0), at(1, 20, 85), at(1, 25, 85));
    fireEvent.keyDown(window, { key: 'Backspace' });
    await settle();
    expect([root.backend.callsOf('delete_words').length, selectedBoxes()]).toEqual([sent, []]);
  });

  it('the words of an older version are drawn but cannot be picked or selected', async () => {
    const root = await withPages(TWO_PAGES);
    // A new recognised page changes the word version; the words of the page are asked again.
    root.backend.delay('page_render', 10_000);
    root.backend.handle('refresh', (_, b) =>
      b.updateActive((v) => ({ ...v, ocr: { ...v.ocr, pagesToRecognize: [0], pagesDone: [0] } })),
    );
    root.backend.emit('ocr-progress', { generation: 1, page: 0, done: 1, total: 1, finished: false, error: null });
    await settle();
    const calls = root.backend.callsOf('set_page').length;
    await drag(box(0, 0), at(0, 20, 85), at(0, 20, 85));
    await drag(box(0, 0), at(0, 20, 85), at(0, 100, 85));
    expect([document.querySelector('.word-input'), selectedBoxes(), root.backend.callsOf('set_page').length]).toEqual([null, [], calls]);
  });
});

describe('redaction mode', () => {
  it('shows the banner, sends drawn areas of 2 points and more in page points, and ends with Escape', async () => {
    const root = await withPages(TWO_PAGES);
    root.backend.handle('redact_areas', (_, b) => b.updateActive((v) => ({ ...v, revision: v.revision + 1 })));
    await root.menu('redact-area');
    expect(screen.getByText(REDACT_BANNER)).toBeTruthy();
    const slot = document.querySelector('.page-slot[data-page="1"]')!;
    vi.spyOn(slot, 'getBoundingClientRect').mockReturnValue(new DOMRect(LEFT, TOPS[1], 200 * P, 100 * P));
    // 1.5 points wide: nothing; then an area from (15, 75) to (45, 60) in points, drawn past the page's edge.
    await drag(slot, at(1, 15, 75), at(1, 16.5, 40));
    await drag(slot, at(1, 15, 75), { ...at(1, 45, 60), clientX: 9999 });
    const sent = root.backend.callsOf('redact_areas');
    expect(sent.map((c) => [c.page, (c.areas as number[][]).map((area) => area.map(Math.round))])).toEqual([[1, [[15, 60, 185, 15]]]]);
    expect(document.querySelector('.redact-box')).toBeNull();
    expect(document.querySelector('.page-area.redacting')).not.toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    await settle();
    expect([document.querySelector('.page-area.redacting'), screen.queryByText(REDACT_BANNER)]).toEqual([null, null]);
  });
});

describe('the context menu', () => {
  const choose = async (target: Element, label: string | RegExp) => {
    fireEvent.contextMenu(target, at(0, 20, 85));
    await settle();
    fireEvent.click(screen.getByRole('menuitem', { name: label }));
    await settle();
  };

  it('searches for a word, blacks it out, turns its page and shows the thumbnails', async () => {
    const root = await withPages({ ...TWO_PAGES, 0: numbered(...line(80, '<img src=x>', 'поставки')) });
    root.backend.handle('redact_areas', (_, b) => b.updateActive((v) => ({ ...v, revision: v.revision + 1 })));
    root.backend.handle('rotate_page', (_, b) => b.updateActive((v) => ({ ...v, layout: v.layout + 1 })));
    // A word's text is text: the menu names it, and no markup comes of it.
    await choose(box(0, 0), 'Найти «<img src=x>»');
    expect(root.backend.callsOf('search').at(-1)).toEqual({ query: '<img src=x>' });
    expect(document.querySelector('.page-area img:not(.page)')).toBeNull();
    await choose(box(0, 1), 'Затереть слово');
    expect(root.backend.callsOf('redact_areas')).toEqual([{ page: 0, areas: [[49.5, 79.5, 31, 13]] }]);
    await choose(box(0, 1), /^Повернуть страницу по часовой/);
    expect(root.backend.callsOf('rotate_page')).toEqual([{ page: 0, delta: 90 }]);
    await choose(document.querySelector('.page-slot[data-page="0"]')!, 'Показать миниатюры');
    expect(document.querySelector('.sidebar .thumb')).not.toBeNull();
  });
});

