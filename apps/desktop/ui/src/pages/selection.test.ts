/** Hit-testing, selection ranges, the text of a selection, the context menu and drawn areas. */
import { describe, expect, it, vi } from 'vitest';
import { makeWord } from '../../tests/mock/fixtures';
import type { PageWord } from '../commands';
import { drawnArea } from './areaDrawing';
import { joinPages, pageText, searchTextOf } from './copyText';
import { anchorAt, type HitGeometry } from './hitTest';
import { AFTER_LAST, drawnSpan, editableIds, selectedByPage, selectionRange, type SelectionRange } from './selection';
import { wordMenuEntries, type WordMenuActions } from './wordMenu';

// Two pages of 100 × 100 points at 2 pixels per point, tops at 20 and 236, lefts at 20.
const geometry: HitGeometry = { tops: [20, 236], lefts: [20, 20], pxPerPt: 2, sizes: [[100, 100], [100, 100]] };
// Word boxes in pixels from the page's top left: a at x 20–60, y 20–40; b at x 100–140, same line; c a line lower.
const words = [
  makeWord(0, 'a', { x: 10, y: 80, w: 20, h: 10 }),
  makeWord(1, 'b', { x: 50, y: 80, w: 20, h: 10 }),
  makeWord(2, 'c', { x: 10, y: 60, w: 20, h: 10 }),
];

describe('hit-testing', () => {
  const fetched = (page: number) => (page === 0 ? words : undefined);
  it.each([
    ['inside a box', 20 + 30, 20 + 30, { page: 0, index: 0 }],
    ['on a box edge', 20 + 100, 20 + 20, { page: 0, index: 1 }],
    // Between a and b on their line: 20 px from each horizontally; the earlier word wins the tie.
    ['the nearest across a tie', 20 + 80, 20 + 30, { page: 0, index: 0 }],
    // Level with line c but 130 px right of it, and 30 px below b: vertical distance weighs more.
    ['the nearest by vertical distance first', 20 + 190, 20 + 70, { page: 0, index: 2 }],
    // 8 pixels above page 1's top already belongs to page 1, which has no words fetched.
    ['the gap above a page, upper half of an unfetched page', 30, 236 - 8, { page: 1, index: 0 }],
    ['the lower half of an unfetched page', 30, 236 + 150, { page: 1, index: AFTER_LAST }],
    ['above the first page', 30, 0, { page: 0, index: 0 }],
  ])('%s', (_, x, y, anchor) => {
    expect(anchorAt(x, y, geometry, fetched)).toEqual(anchor);
  });

  it('answers nothing without pages, and 0 on a page without words', () => {
    expect(anchorAt(0, 0, { ...geometry, tops: [], lefts: [], sizes: [] }, () => [])).toBeNull();
    expect(anchorAt(50, 50, geometry, () => [])).toEqual({ page: 0, index: 0 });
  });
});

describe('selection ranges', () => {
  const range = (a: [number, number], b: [number, number]): SelectionRange =>
    selectionRange({ a: { page: a[0], index: a[1] }, b: { page: b[0], index: b[1] } });
  const three = [makeWord(0, 'a'), makeWord(1, '', { editable: false }), makeWord(2, 'c')];
  const wordsOf = (page: number) => (page <= 1 ? three : undefined);

  it.each([
    ['backwards within a page', range([0, 2], [0, 1]), 0, { from: 1, to: 2 }],
    ['a middle page whole', range([0, 1], [2, 0]), 1, { from: 0, to: 2 }],
    ['past the end of an unfetched page: its last word', range([0, AFTER_LAST], [1, 0]), 0, { from: 2, to: 2 }],
    ['outside the range', range([1, 0], [1, 2]), 0, null],
  ])('draws %s', (_, r, page, span) => {
    expect(drawnSpan(r, page, 3)).toEqual(span);
  });

  it('counts an empty word, and takes nothing of a page whose drag started past its end', () => {
    const counted = (r: SelectionRange) => selectedByPage(r, wordsOf).map((g) => [g.page, g.words.map((w) => w.id)]);
    expect(counted(range([0, 0], [0, 2]))).toEqual([[0, [0, 1, 2]]]);
    expect(counted(range([0, AFTER_LAST], [1, 1]))).toEqual([[0, []], [1, [0, 1]]]);
    // Page 2 is not fetched: counting leaves it out.
    expect(counted(range([1, 2], [2, 5]))).toEqual([[1, [2]]]);
    expect(editableIds(selectedByPage(range([0, 1], [1, 1]), wordsOf))).toEqual([{ page: 0, ids: [2] }, { page: 1, ids: [0] }]);
    expect(editableIds(selectedByPage(range([0, 1], [0, 1]), wordsOf))).toEqual([]);
  });
});

describe('the text of a selection', () => {
  it('breaks lines when the bottoms differ by more than 0.6 of the earlier height, and joins pages with an empty line', () => {
    const line = (y: number, ...texts: string[]) => texts.map((t, i) => makeWord(i, t, { y, h: 10 }));
    const page: PageWord[] = [...line(700, 'Договор', 'поставки'), ...line(694, 'рядом'), ...line(687, 'ниже'), makeWord(9, '')];
    expect(pageText(page)).toBe('Договор поставки рядом\nниже');
    expect(joinPages(['первая', '', 'вторая'])).toBe('первая\n\nвторая');
  });

  it('searches for the first 80 characters with white space folded', () => {
    const long = `  ${'слово\n\t'.repeat(40)}`;
    const query = searchTextOf(long);
    expect([...query]).toHaveLength(80);
    expect(query.startsWith('слово слово')).toBe(true);
  });
});

describe('the context menu', () => {
  const actions = new Proxy({}, { get: () => vi.fn() }) as WordMenuActions;
  const menu = (fields: Partial<Parameters<typeof wordMenuEntries>[0]>) =>
    wordMenuEntries({ page: 0, word: null, selected: 0, readOnly: false, canRedact: true, ...fields }, actions).map((e) =>
      [e.id, e.label, e.key ?? '', e.disabled ? 'disabled' : '', e.sepBefore ? 'sep' : ''].filter(Boolean).join(' | '),
    );
  const rotation = ['rot-cw | Повернуть страницу по часовой | Ctrl+R | sep', 'rot-ccw | Повернуть против часовой | Ctrl+Shift+R', 'thumbs | Показать миниатюры | sep'];

  it.each([
    [
      'a selection',
      { selected: 3 },
      ['copy | Копировать | Ctrl+C', 'delete-sel | Удалить выделенное | Backspace', 'redact-sel | Затереть выделенное', 'find | Найти выделенное', ...rotation],
    ],
    [
      'an editable word',
      { word: makeWord(0, 'акт') },
      ['edit | Править слово…', 'copy-word | Копировать слово', 'find-word | Найти «акт»', 'delete-word | Удалить слово', 'redact-word | Затереть слово', ...rotation],
    ],
    [
      'a locked word, without redaction',
      { word: makeWord(0, 'акт', { editable: false }), canRedact: false },
      ['edit | Слово нельзя править | disabled', 'copy-word | Копировать слово', 'find-word | Найти «акт»', 'delete-word | Удалить слово | disabled', ...rotation],
    ],
    ['the page alone', {}, rotation.map((e, i) => (i === 0 ? e.replace(' | sep', '') : e))],
    ['no page and no word', { page: null }, []],
    ['a read-only pane with a selection', { selected: 2, readOnly: true }, ['copy | Копировать | Ctrl+C']],
    ['a read-only pane on a word', { word: makeWord(0, 'акт'), readOnly: true }, ['copy-word | Копировать слово']],
  ])('for %s', (_, fields, entries) => {
    expect(menu(fields)).toEqual(entries);
  });
});

describe('areas drawn in redaction mode', () => {
  // A slot of 200 × 400 pixels at (10, 50) showing a page of 100 × 200 points: 2 pixels per point.
  const slot = { left: 10, top: 50, width: 200, height: 400 };
  it.each([
    ['drawn down and right', { x: 30, y: 70 }, { x: 70, y: 90 }, [10, 180, 20, 10]],
    ['drawn up and left', { x: 70, y: 90 }, { x: 30, y: 70 }, [10, 180, 20, 10]],
    ['1.5 points wide', { x: 30, y: 70 }, { x: 33, y: 170 }, null],
    ['1.5 points high', { x: 30, y: 70 }, { x: 130, y: 73 }, null],
  ])('%s', (_, press, release, area) => {
    expect(drawnArea(press, release, slot, 100, 200)).toEqual(area);
  });
});
