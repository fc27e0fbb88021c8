/** Layout, nearness, the current page and wheel zoom of the page view. */
import { describe, expect, it } from 'vitest';
import type { PageSize } from '../commands';
import { layoutPages } from './layout';
import { currentPageAt, pagesNear, updateNear } from './visibility';
import { anchoredScrollTop, zoomAfterWheel, zoomAnchor } from './wheelZoom';

const A4: PageSize = [595.276, 841.89];
const LANDSCAPE: PageSize = [841.89, 595.276];

describe('layout', () => {
  it('fits the widest page to the inner width and stacks the pages 16 px apart from the margin', () => {
    const layout = layoutPages([A4, LANDSCAPE, A4], 'fit', { width: 1000, height: 700 }, 20);
    expect(layout.pxPerPt).toBeCloseTo(960 / 841.89, 9);
    expect(layout.widths).toEqual([Math.round(595.276 * layout.pxPerPt), 960, Math.round(595.276 * layout.pxPerPt)]);
    expect(layout.tops).toEqual([20, 20 + layout.heights[0] + 16, 20 + layout.heights[0] + 16 + layout.heights[1] + 16]);
    expect(layout.lefts[1]).toBe(20);
    expect(layout.lefts[0]).toBeCloseTo(20 + (960 - layout.widths[0]) / 2, 9);
    expect(layout.effectiveZoom).toBe(Math.round((960 / (841.89 * 96 / 72)) * 100));
  });

  it('fits "page" to the widest width and the tallest height, which may be of different pages', () => {
    const layout = layoutPages([LANDSCAPE, [300, 1200]], 'page', { width: 1040, height: 440 }, 20);
    expect(layout.scale).toBeCloseTo(400 / (1200 * 96 / 72), 9);
    expect(layoutPages([LANDSCAPE, [300, 100]], 'page', { width: 1040, height: 4400 }, 20).scale).toBeCloseTo(
      1000 / (841.89 * 96 / 72),
      9,
    );
  });

  it.each([
    ['no pages in "fit"', [], 'fit', { width: 800, height: 600 }],
    ['no pages in "page"', [], 'page', { width: 800, height: 600 }],
    ['an area narrower than both margins', [A4], 'fit', { width: 30, height: 600 }],
  ] as const)('%s gives scale 1', (_, sizes, zoom, area) => {
    const layout = layoutPages(sizes, zoom, area, 20);
    expect(layout.scale).toBe(1);
    expect(layout.effectiveZoom).toBe(100);
  });

  it('draws a percent at that share of the actual size and centres pages wider than the area at the margin', () => {
    const layout = layoutPages([A4], 200, { width: 500, height: 500 }, 12);
    expect(layout.widths[0]).toBe(Math.round(595.276 * (96 / 72) * 2));
    expect(layout.lefts[0]).toBe(12);
    expect(layout.contentWidth).toBe(layout.widths[0]);
  });
});

describe('the current page', () => {
  const tops = [20, 1136, 2252];
  const heights = [1100, 1100, 1100];
  it.each([
    ['the page on the probe line a third down', 1000, 600, 1],
    ['the first page at the top', 0, 600, 0],
    ['with the probe line in the gap, the page showing most', 1120 - 200, 600, 1],
    ['with the probe line below the last page, the last', 3300, 600, 2],
    ['nothing when no page shows', 5000, 600, -1],
  ])('%s', (_, scrollTop, clientHeight, page) => {
    expect(currentPageAt(tops, heights, scrollTop, clientHeight)).toBe(page);
  });
});

describe('pages near the view', () => {
  it('reach 600 px past the visible part on both sides', () => {
    const tops = Array.from({ length: 20 }, (_, i) => 20 + i * 516);
    const heights = tops.map(() => 500);
    // Visible 5000..5600, near band 4400..6200.
    expect(pagesNear(tops, heights, 5000, 600)).toEqual([8, 9, 10, 11]);
    expect(pagesNear(tops, heights, 0, 0)).toEqual([0, 1]);
  });

  it('keep the order in which they came near', () => {
    expect(updateNear([5, 6, 7], [4, 5, 6])).toEqual([5, 6, 4]);
    expect(updateNear([], [2, 3])).toEqual([2, 3]);
  });
});

describe('wheel zoom', () => {
  it.each([
    ['zooms in for a wheel turned up', 100, -0.1, Math.round(100 * Math.exp(0.1) * 10) / 10],
    ['keeps within 400', 390, -1, 400],
    ['changes nothing at 400', 400, -1, null],
    ['keeps within 25', 30, 5, 25],
    ['changes nothing below 0.05 percent', 100, 0.0004, null],
  ])('%s', (_, current, accumulated, next) => {
    expect(zoomAfterWheel(current, accumulated)).toBe(next);
  });

  it('keeps the point under the pointer where it was, also far down a long document', () => {
    const sizes = Array.from({ length: 200 }, (): PageSize => A4);
    const before = layoutPages(sizes, 100, { width: 1000, height: 800 }, 20);
    const after = layoutPages(sizes, 150, { width: 1000, height: 800 }, 20);
    // The pointer 300 px down the view, 400 px into page 151.
    const documentY = before.tops[150] + 400;
    const anchor = zoomAnchor(before.tops, before.pxPerPt, documentY, 300, before.scale)!;
    expect(anchor.page).toBe(150);
    const scrollTop = anchoredScrollTop(anchor, after.tops, after.pxPerPt);
    expect(scrollTop + 300 - after.tops[150]).toBeCloseTo(400 * (after.pxPerPt / before.pxPerPt), 6);
    expect(zoomAnchor([], 1, 0, 0, 1)).toBeNull();
  });
});
