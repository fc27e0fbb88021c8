/** The rules of the split dialog: page ranges typed by the user, and the number of files. */
import type { SplitRule } from '../commands';

export type Ranges = Array<[first: number, last: number]>;

export type RangesCheck = { ranges: Ranges; error?: undefined } | { ranges?: undefined; error: string };

export const NO_RANGES = 'Укажите диапазоны, например: 1-3, 4-10, 11-';
export const PART_TOO_SMALL = 'Хотя бы одна страница в файле';

/** Digits, optionally a dash (hyphen, en dash or em dash) with blanks around it, and digits or none. */
const PIECE = /^(\d+)(?:\s*([-–—])\s*(\d*))?$/;

/**
 * The ranges of a text such as "1-3, 4-10, 11-" for a document of `pageCount` pages: pieces
 * separated by "," or ";", page numbers from 1, an open end meaning the last page, ends past
 * the document cut to it. The first piece in error stops the check with its text.
 */
export function parseRanges(text: string, pageCount: number): RangesCheck {
  const pieces = text
    .split(/[,;]/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
  if (pieces.length === 0) return { error: NO_RANGES };
  const ranges: Ranges = [];
  for (const piece of pieces) {
    const match = PIECE.exec(piece);
    if (!match) return { error: `Не понимаю «${piece}»: нужно «1-3», «7» или «11-»` };
    const first = Number(match[1]);
    const last = match[2] === undefined ? first : match[3] === '' ? pageCount : Number(match[3]);
    if (first < 1 || last < first) return { error: `Неверный диапазон «${piece}»` };
    if (first > pageCount) {
      return { error: `В документе ${pageCount} стр., а диапазон «${piece}» начинается дальше` };
    }
    ranges.push([first, Math.min(last, pageCount)]);
  }
  return { ranges };
}

export type SplitMode = 'every' | 'ranges';

export interface SplitPlan {
  files: number;
  error: string | null;
  rule: SplitRule | null;
}

/** How many files a split makes, what stops it, and the rule to hand on when nothing does. */
export function planSplit(mode: SplitMode, partSize: number, rangesText: string, pageCount: number): SplitPlan {
  if (mode === 'every') {
    const files = Math.ceil(pageCount / Math.max(1, partSize));
    if (partSize < 1) return { files, error: PART_TOO_SMALL, rule: null };
    return { files, error: null, rule: { kind: 'every', size: partSize } };
  }
  const check = parseRanges(rangesText, pageCount);
  if (check.error !== undefined) return { files: 0, error: check.error, rule: null };
  return { files: check.ranges.length, error: null, rule: { kind: 'ranges', ranges: check.ranges } };
}
