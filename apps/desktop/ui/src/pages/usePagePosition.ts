import { useEffect, useLayoutEffect, useRef, type MutableRefObject, type RefObject } from 'react';
import type { PageLayout } from './layout';
import type { RenderLoader } from './renderLoader';
import type { ScrollView } from './useScrollRequests';
import { useZoomKeeping, type ZoomView } from './useZoomKeeping';
import { currentPageAt, pagesNear, updateNear } from './visibility';

/** What the reading position reads of the page view and tells its owner. */
export interface PositionView extends ZoomView, ScrollView {
  props: ZoomView['props'] &
    ScrollView['props'] & {
      onCurrentPage?: (page: number) => void;
      onScrollPx?: (offset: number) => void;
    };
}

/**
 * The reading position of the page view: the pages near the view, which the loader fetches
 * first, and the current page on the probe line, which the owner hears of; both follow every
 * layout and, once a frame, scrolling, and the position is kept through a change of scale. A new
 * document (`docKey`) starts with no page near or current. Answers the current page, which the
 * scroll requests set.
 */
export function usePagePosition(
  areaRef: RefObject<HTMLElement>,
  latest: MutableRefObject<PositionView>,
  loader: RenderLoader,
  docKey: string,
  layout: PageLayout,
): MutableRefObject<number> {
  const near = useRef<number[]>([]);
  const current = useRef(-1);

  useLayoutEffect(() => {
    near.current = [];
    current.current = -1;
  }, [docKey]);

  const seeNearPages = () => {
    const el = areaRef.current;
    if (!el) return;
    const { tops, heights } = latest.current.layout;
    near.current = updateNear(near.current, pagesNear(tops, heights, el.scrollTop, el.clientHeight));
    loader.setNear(near.current);
  };

  const seeCurrentPage = () => {
    const el = areaRef.current;
    if (!el) return;
    const { tops, heights } = latest.current.layout;
    const page = currentPageAt(tops, heights, el.scrollTop, el.clientHeight);
    if (page === current.current) return;
    current.current = page;
    loader.setCurrent(page);
    if (page >= 0) latest.current.props.onCurrentPage?.(page);
  };

  useZoomKeeping(areaRef, latest, layout, seeCurrentPage);

  // Nearness follows every layout; the current page and nearness follow scrolling, once a frame.
  useLayoutEffect(seeNearPages);
  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    let frame = 0;
    const onScroll = () => {
      latest.current.props.onScrollPx?.(el.scrollTop);
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        seeNearPages();
        seeCurrentPage();
      });
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      el.removeEventListener('scroll', onScroll);
      cancelAnimationFrame(frame);
    };
    // The handlers read the latest layout and props through refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [docKey]);

  return current;
}
