/** Where the pages of the page view stand and how large they are drawn. */
import type { PageSize } from '../commands';
import type { ZoomSetting } from '../base/types';

/** CSS pixels per point at 100 %: 96 pixels to the inch, 72 points to the inch. */
export const CSS_PX_PER_PT = 96 / 72;
/** Between two pages. */
export const PAGE_GAP = 16;
/** Between the area's edge and the pages; the style sheet makes it 12 inside a comparison pane. */
export const PAGE_MARGIN = 20;

export interface PageLayout {
  scale: number;
  pxPerPt: number;
  /** The percent that the zoom setting amounts to, a whole number. */
  effectiveZoom: number;
  widths: number[];
  heights: number[];
  /** Top and left edges of the slots in the scroll content. */
  tops: number[];
  lefts: number[];
  contentWidth: number;
}

export interface AreaSize {
  /** The area's client width and height, margins included. */
  width: number;
  height: number;
}

/** The scale of a zoom setting for pages of these sizes in an area of this inner size. */
export function zoomScale(sizes: readonly PageSize[], zoom: ZoomSetting, innerWidth: number, innerHeight: number): number {
  const widest = sizes.reduce((m, [w]) => Math.max(m, w), 0);
  const tallest = sizes.reduce((m, [, h]) => Math.max(m, h), 0);
  const fitWidth = widest > 0 && innerWidth > 0 ? innerWidth / (widest * CSS_PX_PER_PT) : 1;
  const fitPage =
    widest > 0 && tallest > 0 && innerWidth > 0 && innerHeight > 0
      ? Math.min(fitWidth, innerHeight / (tallest * CSS_PX_PER_PT))
      : fitWidth;
  if (zoom === 'fit') return fitWidth;
  if (zoom === 'page') return fitPage;
  return zoom / 100;
}

/**
 * Lays the pages out as one column centred in the content, `margin` around it and 16 pixels
 * between pages, each slot sized to its page at the zoom's scale (whole pixels).
 */
export function layoutPages(
  sizes: readonly PageSize[],
  zoom: ZoomSetting,
  area: AreaSize,
  margin: number = PAGE_MARGIN,
): PageLayout {
  const innerWidth = Math.max(0, area.width - 2 * margin);
  const innerHeight = Math.max(0, area.height - 2 * margin);
  const scale = zoomScale(sizes, zoom, innerWidth, innerHeight);
  const pxPerPt = CSS_PX_PER_PT * scale;
  const widths = sizes.map(([w]) => Math.round(w * pxPerPt));
  const heights = sizes.map(([, h]) => Math.round(h * pxPerPt));
  const contentWidth = widths.reduce((m, w) => Math.max(m, w), innerWidth);
  const tops: number[] = [];
  let top = margin;
  for (const height of heights) {
    tops.push(top);
    top += height + PAGE_GAP;
  }
  const lefts = widths.map((w) => Math.max(margin, margin + (contentWidth - w) / 2));
  return { scale, pxPerPt, effectiveZoom: Math.round(scale * 100), widths, heights, tops, lefts, contentWidth };
}

/**
 * The block that stands in for the slots from `from` on, in the page column: as high as they are
 * with the gaps between them, the gap before the first left to the column, and as wide as the
 * widest of them.
 */
export function columnRest(layout: PageLayout, from: number): { width: number; height: number } {
  const last = layout.tops.length - 1;
  if (from > last || from < 1) return { width: 0, height: 0 };
  const end = (page: number) => layout.tops[page] + layout.heights[page];
  return {
    width: layout.widths.slice(from).reduce((m, w) => Math.max(m, w), 0),
    height: end(last) - end(from - 1) - PAGE_GAP,
  };
}
