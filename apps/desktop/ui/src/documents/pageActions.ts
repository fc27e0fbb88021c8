/** The pages that page actions act on, and the names they suggest. */
import { baseName } from '../base/names';

/**
 * The pages an action acts on: the given ones, else the selected ones, else the current page;
 * without duplicates and pages outside the document, in ascending order.
 */
export function pageTargets(
  given: readonly number[] | undefined,
  selected: readonly number[],
  current: number,
  pageCount: number,
): number[] {
  const source = given && given.length > 0 ? given : selected.length > 0 ? selected : [current];
  const inside = source.filter((p) => Number.isInteger(p) && p >= 0 && p < pageCount);
  return [...new Set(inside)].sort((a, b) => a - b);
}

/** "стр. 7" for one page, "стр. 2–4" for a run, "2 стр." otherwise (pages counted from 1). */
export function pagesLabel(pages: readonly number[]): string {
  if (pages.length === 1) return `стр. ${pages[0] + 1}`;
  const run = pages.every((p, i) => i === 0 || p === pages[i - 1] + 1);
  return run ? `стр. ${pages[0] + 1}–${pages[pages.length - 1] + 1}` : `${pages.length} стр.`;
}

/** The name suggested for a file of extracted pages: "отчёт (стр. 2–4).pdf". */
export function extractedFileName(fileName: string, pages: readonly number[]): string {
  return `${baseName(fileName)} (${pagesLabel(pages)}).pdf`;
}
