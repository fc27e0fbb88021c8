/**
 * The page view keeps the reading position when the zoom changes, and when it is asked for a page
 * only while none of that page is in view.
 */
import { fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import type { PageSize } from '../commands';
import type { ScrollRequest } from '../base/types';
import { layoutPages, PAGE_GAP } from './layout';
import { PageView } from './PageView';
import type { ZoomSetting } from '../base/types';
import { keptScrollTop } from './wheelZoom';

const A4: PageSize = [595.276, 841.89];
const SIZES = Array.from({ length: 318 }, (): PageSize => A4);
const AREA = { width: 1000, height: 800 };

/** The page under the view's centre at this offset, from 0. */
function pageAtCentre(zoom: ZoomSetting, scrollTop: number): number {
  const { tops } = layoutPages(SIZES, zoom, AREA, 20);
  const y = scrollTop + AREA.height / 2;
  let page = 0;
  while (page + 1 < tops.length && tops[page + 1] <= y) page += 1;
  return page;
}

beforeEach(() => {
  new MockBackend().install();
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(AREA.width);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(AREA.height);
});
afterEach(() => vi.restoreAllMocks());

describe('zoom keeps the reading position', () => {
  it('keeps the point at the centre of the view through steps in and out, deep in a long file', () => {
    const before = layoutPages(SIZES, 100, AREA, 20);
    const after = layoutPages(SIZES, 400, AREA, 20);
    const scrollTop = before.tops[249] + 300 - AREA.height / 2;
    const kept = keptScrollTop(before, after, scrollTop, AREA.height / 2);
    expect(kept + AREA.height / 2 - after.tops[249]).toBeCloseTo(300 * 4, 6);
  });

  it('stays on page 250 and the current page follows, with the zoom keys as with the page field', () => {
    const current: number[] = [];
    const view = (zoom: ZoomSetting) => (
      <PageView source={{ id: 1, pageCount: SIZES.length }} sizes={SIZES} version="1" zoom={zoom}
        onCurrentPage={(page) => current.push(page)} />
    );
    const { container, rerender } = render(view(100));
    const area = container.querySelector<HTMLElement>('.page-area')!;
    area.scrollTop = layoutPages(SIZES, 100, AREA, 20).tops[249] + 200;
    fireEvent.scroll(area);
    const steps: ZoomSetting[] = [125, 150, 125, 100, 90, 75, 'fit', 200];
    for (const zoom of steps) {
      rerender(view(zoom));
      expect(pageAtCentre(zoom, area.scrollTop)).toBe(249);
      expect(current.at(-1)).toBeGreaterThanOrEqual(248);
      expect(current.at(-1)).toBeLessThanOrEqual(249);
    }
  });
});

describe('scroll requests', () => {
  const { tops } = layoutPages(SIZES, 100, AREA, 20);
  // The view deep in page 5, whose lower part and page 6's top are in view.
  const start = tops[4] + 700;

  // The request; where the view goes; the pages the view reports current when it stays: the
  // page under its probe line, not the page asked for.
  it.each([
    ['a page', { page: 4 }, tops[4] - PAGE_GAP, []],
    ['a page when hidden, its lower part in view', { page: 4, whenHidden: true }, start, [4]],
    ['a page when hidden, its top in view', { page: 5, whenHidden: true }, start, [4]],
    ['a page when hidden, out of view above', { page: 3, whenHidden: true }, tops[3] - PAGE_GAP, []],
    ['a page when hidden, out of view below', { page: 9, whenHidden: true }, tops[9] - PAGE_GAP, []],
  ])('%s', (_, request: ScrollRequest, scrollTop, reported) => {
    const onScrolled = vi.fn();
    const current: number[] = [];
    const view = (scrollTo: ScrollRequest | null) => (
      <PageView source={{ id: 1, pageCount: SIZES.length }} sizes={SIZES} version="1" zoom={100}
        scrollTo={scrollTo} onScrolled={onScrolled} onCurrentPage={(page) => current.push(page)} />
    );
    const { container, rerender } = render(view(null));
    const area = container.querySelector<HTMLElement>('.page-area')!;
    area.scrollTop = start;
    rerender(view(request));
    expect(onScrolled).toHaveBeenCalledTimes(1);
    expect(area.scrollTop).toBe(scrollTop);
    expect(current).toEqual(reported);
  });
});
