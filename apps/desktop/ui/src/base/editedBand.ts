/**
 * The line of a replaced word, shown first from a band of the page's new picture: a few rows
 * across the page's width, drawn and fetched in a fraction of the whole picture's time and laid
 * over the old picture until the whole new one has loaded. The band's pixels are the new
 * picture's own, so the swap to the whole picture changes nothing there.
 */
import type { PageWord } from '../commands';

/** How far a band reaches above and below the word boxes, as a share of the tallest box. */
export const BAND_MARGIN = 0.5;

export interface EditedBand {
  docId: number;
  page: number;
  /** The band's upper and lower edge, in points from the page's top. */
  topPt: number;
  bottomPt: number;
  /** The picture version of the page that shows the change, and the one before it. */
  version: string;
  before: string;
}

/** Rows of a page picture `pictureWidth` pixels wide, and that picture's height in rows. */
export interface BandRows {
  first: number;
  count: number;
  pictureHeight: number;
}

/**
 * The band over the boxes of the word before and after its replacement (either may be missing),
 * on a page `heightPt` high; null without a box.
 */
export function editedBand(
  docId: number,
  page: number,
  heightPt: number,
  boxes: readonly (Pick<PageWord, 'y' | 'h'> | undefined)[],
  versions: { version: string; before: string },
): EditedBand | null {
  const known = boxes.filter((b): b is Pick<PageWord, 'y' | 'h'> => b !== undefined && b.h > 0);
  if (known.length === 0) return null;
  const margin = BAND_MARGIN * Math.max(...known.map((b) => b.h));
  const topPt = Math.min(...known.map((b) => heightPt - b.y - b.h)) - margin;
  const bottomPt = Math.max(...known.map((b) => heightPt - b.y)) + margin;
  return { docId, page, topPt: Math.max(0, topPt), bottomPt: Math.min(heightPt, bottomPt), ...versions };
}

/**
 * The band's rows in the picture of a `widthPt` × `heightPt` page drawn `pictureWidth` pixels
 * wide, whose height the back end rounds from the page's shape; null when no row is left.
 */
export function bandRows(band: EditedBand, widthPt: number, heightPt: number, pictureWidth: number): BandRows | null {
  if (!(widthPt > 0) || !(heightPt > 0) || !(pictureWidth > 0)) return null;
  const scale = pictureWidth / widthPt;
  const pictureHeight = Math.round(heightPt * scale);
  const first = Math.max(0, Math.floor(band.topPt * scale));
  const end = Math.min(pictureHeight, Math.ceil(band.bottomPt * scale));
  return end > first ? { first, count: end - first, pictureHeight } : null;
}

/** Where the rows lie over a slot `slotHeight` pixels high that shows the whole picture. */
export function bandPlacement(rows: BandRows, slotHeight: number): { top: number; height: number } {
  const scale = slotHeight / rows.pictureHeight;
  return { top: rows.first * scale, height: rows.count * scale };
}
