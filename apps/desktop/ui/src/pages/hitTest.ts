/**
 * From a point of the page view's scroll content to a position in a page's word list. One pass
 * over one page's words, without fetching, on the words' axis-aligned boxes.
 */
import type { PageSize, PageWord } from '../commands';
import { AFTER_LAST, type SelectionAnchor } from './selection';

/** A page counts from this many pixels above its top, so the gap belongs to the page below. */
const PAGE_TOP_SLACK = 8;

export interface HitGeometry {
  tops: readonly number[];
  lefts: readonly number[];
  pxPerPt: number;
  sizes: readonly PageSize[];
}

/** Distance from `v` to the span [lo, hi]; 0 inside it. */
function gap(v: number, lo: number, hi: number): number {
  return v < lo ? lo - v : v > hi ? v - hi : 0;
}

/** The page under content height `y`: the last whose top less 8 pixels is at or above it. */
export function pageAt(tops: readonly number[], y: number): number {
  let page = 0;
  tops.forEach((top, i) => {
    if (top - PAGE_TOP_SLACK <= y) page = i;
  });
  return page;
}

/**
 * The anchor under content point (x, y). `wordsOf` answers a page's fetched words, or undefined;
 * an unfetched page answers its start for its upper half and `AFTER_LAST` for its lower half.
 * Otherwise the first word whose box holds the point, else the nearest: vertical distance
 * weighs a thousand times the horizontal one, the earlier word winning ties.
 */
export function anchorAt(
  x: number,
  y: number,
  geometry: HitGeometry,
  wordsOf: (page: number) => readonly PageWord[] | undefined,
): SelectionAnchor | null {
  const { tops, lefts, pxPerPt: p, sizes } = geometry;
  if (tops.length === 0) return null;
  const page = pageAt(tops, y);
  const top = tops[page];
  const heightPt = sizes[page]?.[1] ?? 0;
  const words = wordsOf(page);
  if (!words) return { page, index: y - top <= (heightPt * p) / 2 ? 0 : AFTER_LAST };
  const px = x - (lefts[page] ?? 0);
  const py = y - top;
  let best = 0;
  let bestScore = Infinity;
  for (let i = 0; i < words.length; i += 1) {
    const w = words[i];
    const left = w.x * p;
    const right = (w.x + w.w) * p;
    const upper = (heightPt - w.y - w.h) * p;
    const lower = (heightPt - w.y) * p;
    const score = gap(py, upper, lower) * 1000 + gap(px, left, right);
    if (score === 0) return { page, index: i };
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return { page, index: best };
}
