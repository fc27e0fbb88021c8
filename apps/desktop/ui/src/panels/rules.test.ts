import { describe, expect, it } from 'vitest';
import { clickSelection, droppedOrder } from './thumbnailGestures';
import { layoutOverflow, type MeasuredItem } from './toolbarOverflow';
import { nextThumbnail, type Thumbnail } from './useThumbnails';

describe('dropping a dragged page', () => {
  it.each([
    [0, 3, [1, 2, 0, 3, 4, 5]],
    [5, 0, [5, 0, 1, 2, 3, 4]],
    [1, 6, [0, 2, 3, 4, 5, 1]],
    [1, 9, [0, 2, 3, 4, 5, 1]],
    [2, 2, null],
    [2, 3, null],
    [5, 6, null],
  ])('page %i dropped before %i of six gives %o', (dragged, target, order) => {
    expect(droppedOrder(6, dragged, target)).toEqual(order);
  });
});

describe('clicks on thumbnails', () => {
  it.each([
    ['range', 1, [4], 4, 0, [1, 2, 3, 4], 4],
    ['range', 5, [0], null, 2, [2, 3, 4, 5], null],
    ['range', 3, [], null, null, [3], null],
    ['toggle', 3, [1, 5], 1, 1, [1, 3, 5], 3],
    ['toggle', 5, [1, 5], 1, 1, [1], 5],
    ['toggle', 2, [2], 2, 2, [2], 2],
    ['plain', 4, [1, 2, 3], 1, 1, [4], 4],
  ] as const)('%s on %i with %o selected, anchor %s, current %s', (kind, page, selected, anchor, current, after, newAnchor) => {
    const outcome = clickSelection(kind, page, selected, anchor, current);
    expect(outcome).toEqual({ selected: after, anchor: newAnchor, go: kind === 'plain' });
  });
});

describe('toolbar overflow', () => {
  const item = (id: string, priority: number, width: number, groupStart = false): MeasuredItem => ({
    id,
    priority,
    width,
    groupStart,
  });
  // Rooms: 54, 24 + 30 = 54, 44, 34: 186 in all; once any overflows, 40 more are kept for "Ещё".
  const items = [item('a', 3, 50), item('b', 1, 30, true), item('c', 3, 40), item('d', 2, 30)];

  it.each([
    [186, []],
    [185, ['b']],
    [172, ['b']],
    [171, ['b', 'd']],
    [138, ['b', 'd']],
    [137, ['a', 'b', 'd']],
  ])('in %i px overflows %o', (available, overflowed) => {
    expect(layoutOverflow(items, { available, leading: 60, trailing: 60 }).overflowed).toEqual(overflowed);
  });

  it.each([
    [{ available: 226, leading: 40, trailing: 80 }, 40],
    [{ available: 225, leading: 40, trailing: 80 }, 0],
    [{ available: 400, leading: 80, trailing: 40 }, 0],
  ])('with %o indents the middle by %i', (zones, indent) => {
    expect(layoutOverflow(items, zones).indent).toBe(indent);
  });
});

describe('the next thumbnail', () => {
  const fetched = (entries: Array<[number, string]>) =>
    new Map<number, Thumbnail>(entries.map(([page, version]) => [page, { url: `data:${page}`, version }]));

  it.each([
    ['nearest to the current page first', [9, 3, 7, 5], 5, fetched([]), new Map(), 5],
    ['skipping pages of this version', [4, 6, 5], 5, fetched([[5, 'v2']]), new Map(), 4],
    ['fetching pages of an older version again', [6, 4], 5, fetched([[6, 'v1'], [4, 'v2']]), new Map(), 6],
    ['skipping pages that failed at this version', [5, 6], 5, fetched([]), new Map([[5, 'v2']]), 6],
    ['retrying pages that failed at an older version', [5], 5, fetched([]), new Map([[5, 'v1']]), 5],
    ['answering none when all are there', [5], 5, fetched([[5, 'v2']]), new Map(), null],
  ])('goes %s', (_, visible, current, pictures, failed, next) => {
    expect(nextThumbnail(visible, current, pictures, 'v2', failed)).toBe(next);
  });

  it('compares each page with its own picture version', () => {
    const versions = { all: 'v1', pages: new Map([[5, 'v2']]) };
    expect(nextThumbnail([4, 5, 6], 5, fetched([[5, 'v1'], [4, 'v1'], [6, 'v1']]), versions, new Map())).toBe(5);
    expect(nextThumbnail([4, 5, 6], 5, fetched([[5, 'v2'], [4, 'v1'], [6, 'v1']]), versions, new Map())).toBeNull();
    expect(nextThumbnail([4, 5], 5, fetched([[4, 'v1']]), versions, new Map([[5, 'v2']]))).toBeNull();
  });

  it('takes ties in the order the pages became visible', () => {
    expect(nextThumbnail([6, 4], 5, new Map(), 'v', new Map())).toBe(6);
    expect(nextThumbnail([4, 6], 5, new Map(), 'v', new Map())).toBe(4);
  });
});
