/**
 * Word selections: ranges over the pages' word lists in reading order, never rectangles. An
 * anchor is a page and a position in its word list; a page whose words are not fetched yet
 * answers its start (0) or its end (`AFTER_LAST`).
 */
import type { PageWord } from '../commands';

/** The position after the last word of a page whose words are not fetched. */
export const AFTER_LAST = Number.MAX_SAFE_INTEGER;

export interface SelectionAnchor {
  page: number;
  index: number;
}

/** Where the drag started and the anchor under the pointer. */
export interface WordSelection {
  a: SelectionAnchor;
  b: SelectionAnchor;
}

export interface SelectionRange {
  start: SelectionAnchor;
  end: SelectionAnchor;
}

/** A span of positions in one page's word list, both ends included. */
export interface WordSpan {
  from: number;
  to: number;
}

/** The words of one page, as the word commands take them. */
export interface PageWordIds {
  page: number;
  ids: number[];
}

/** `a` comes before `b`, or is the same anchor. */
export function comesBeforeOrWith(a: SelectionAnchor, b: SelectionAnchor): boolean {
  return a.page < b.page || (a.page === b.page && a.index <= b.index);
}

export function selectionRange({ a, b }: WordSelection): SelectionRange {
  return comesBeforeOrWith(a, b) ? { start: a, end: b } : { start: b, end: a };
}

/**
 * The span drawn as selected on `page` with `count` fetched words: the ends are held within the
 * list, so a range that starts past the end of a page still marks that page's last word.
 */
export function drawnSpan({ start, end }: SelectionRange, page: number, count: number): WordSpan | null {
  if (page < start.page || page > end.page || count === 0) return null;
  const from = page === start.page ? Math.min(start.index, count - 1) : 0;
  const to = page === end.page ? Math.min(end.index, count - 1) : count - 1;
  return to < from ? null : { from, to };
}

/**
 * The selected words of `page`: from the start position on the start page (0 on later pages)
 * to the end position on the end page (the last word on earlier pages). A start past the end
 * of the list takes nothing, whatever has been fetched since.
 */
export function selectedWordsOf({ start, end }: SelectionRange, page: number, words: readonly PageWord[]): PageWord[] {
  if (page < start.page || page > end.page) return [];
  const from = page === start.page ? start.index : 0;
  const to = page === end.page ? Math.min(end.index, words.length - 1) : words.length - 1;
  return from > to ? [] : words.slice(from, to + 1);
}

/** The pages of the range, in order. */
export function rangePages({ start, end }: SelectionRange): number[] {
  return Array.from({ length: end.page - start.page + 1 }, (_, i) => start.page + i);
}

/**
 * The selected words of every page of the range whose words `wordsOf` knows (the others are
 * left out), in page order.
 */
export function selectedByPage(
  range: SelectionRange,
  wordsOf: (page: number) => readonly PageWord[] | undefined,
): Array<{ page: number; words: PageWord[] }> {
  return rangePages(range).flatMap((page) => {
    const words = wordsOf(page);
    return words ? [{ page, words: selectedWordsOf(range, page, words) }] : [];
  });
}

/** The ids of the editable words of each group, groups without any left out. */
export function editableIds(groups: ReadonlyArray<{ page: number; words: readonly PageWord[] }>): PageWordIds[] {
  return groups.flatMap(({ page, words }) => {
    const ids = words.filter((w) => w.editable).map((w) => w.id);
    return ids.length > 0 ? [{ page, ids }] : [];
  });
}
