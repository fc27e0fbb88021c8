/** Zooming with Ctrl or Cmd and the mouse wheel. */

export const WHEEL_ZOOM_MIN = 25;
export const WHEEL_ZOOM_MAX = 400;
/** A frame's wheel movement that changes the percent by less than this changes nothing. */
export const WHEEL_ZOOM_LEAST_CHANGE = 0.05;

/** How much one unit of wheel movement counts: less with Cmd, whose wheels move in finer steps. */
export function wheelRate(event: { metaKey: boolean }): number {
  return event.metaKey ? 0.003 : 0.01;
}

/**
 * The zoom percent after the wheel movement summed over one animation frame, with one decimal;
 * null when the change is below 0.05 percent. Held between 25 and 400.
 */
export function zoomAfterWheel(currentPercent: number, accumulated: number): number | null {
  const next = Math.min(WHEEL_ZOOM_MAX, Math.max(WHEEL_ZOOM_MIN, currentPercent * Math.exp(-accumulated)));
  if (Math.abs(next - currentPercent) < WHEEL_ZOOM_LEAST_CHANGE) return null;
  return Math.round(next * 10) / 10;
}

/**
 * The point under the pointer when the wheel zoom started, as a page and a distance in points
 * from that page's top, so that it can be put back under the pointer at the new scale. (Scaling
 * the whole scroll offset instead would drift by the margins and gaps above the point, which do
 * not scale: deep in a long document by whole pages.)
 */
export interface ZoomAnchor {
  page: number;
  /** Points from the page's top edge; below the page when the pointer was in the gap after it. */
  offsetPt: number;
  /** The pointer's y in the area. */
  pointerY: number;
  oldScale: number;
}

/** The anchor for content y `documentY` (scroll offset plus the pointer's y): the last page starting above it. */
export function zoomAnchor(
  tops: readonly number[],
  pxPerPt: number,
  documentY: number,
  pointerY: number,
  scale: number,
): ZoomAnchor | null {
  if (tops.length === 0 || pxPerPt <= 0) return null;
  let page = 0;
  while (page + 1 < tops.length && tops[page + 1] <= documentY) page += 1;
  return { page, offsetPt: (documentY - tops[page]) / pxPerPt, pointerY, oldScale: scale };
}

/** The scroll offset that puts the anchored point back under the pointer in the new layout. */
export function anchoredScrollTop(anchor: ZoomAnchor, tops: readonly number[], pxPerPt: number): number {
  return (tops[anchor.page] ?? 0) + anchor.offsetPt * pxPerPt - anchor.pointerY;
}

/**
 * The scroll offset that keeps the point at `viewY` in the view (the view's centre for the zoom
 * keys and buttons) where it was when the pages are laid out again at another scale.
 */
export function keptScrollTop(
  before: { tops: readonly number[]; pxPerPt: number; scale: number },
  after: { tops: readonly number[]; pxPerPt: number },
  scrollTop: number,
  viewY: number,
): number {
  const anchor = zoomAnchor(before.tops, before.pxPerPt, scrollTop + viewY, viewY, before.scale);
  return anchor ? Math.max(0, anchoredScrollTop(anchor, after.tops, after.pxPerPt)) : scrollTop;
}
