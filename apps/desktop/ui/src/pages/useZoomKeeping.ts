import { useEffect, useLayoutEffect, useRef, type MutableRefObject, type RefObject } from 'react';
import type { PageLayout } from './layout';
import { anchoredScrollTop, keptScrollTop, wheelRate, zoomAfterWheel, zoomAnchor, type ZoomAnchor } from './wheelZoom';

/** What zoom keeping reads of the page view on every event. */
export interface ZoomView {
  props: { onZoom?: (zoom: number) => void };
  layout: PageLayout;
  docId: number | null;
}

/**
 * Keeps the reading position through a change of scale. Ctrl or Cmd with the wheel: the web
 * view's own zoom is suppressed, the movement of one frame becomes a new zoom percent, and once
 * the new scale is laid out the point that was under the pointer is put back under it. Any other
 * change of scale (the zoom keys and buttons, a fit mode in a resized area) keeps the point at
 * the view's centre, and the current page follows at once; a view at the top stays there.
 */
export function useZoomKeeping(
  areaRef: RefObject<HTMLElement>,
  latest: MutableRefObject<ZoomView>,
  layout: PageLayout,
  onKept: () => void,
): void {
  const anchor = useRef<ZoomAnchor | null>(null);
  // The layout last shown with its document, and the area's offset in it: read before the new
  // layout's content height can have clamped the offset.
  const shown = useRef<{ layout: PageLayout; docId: number | null } | null>(null);
  const offset = useRef(0);

  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const onScroll = () => {
      offset.current = el.scrollTop;
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => el.removeEventListener('scroll', onScroll);
  }, [areaRef]);

  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    let accumulated = 0;
    let pointerY = 0;
    let frame = 0;
    const apply = () => {
      frame = 0;
      const { layout: now, props } = latest.current;
      const next = zoomAfterWheel(now.scale * 100, accumulated);
      accumulated = 0;
      if (next === null) return;
      anchor.current = zoomAnchor(now.tops, now.pxPerPt, el.scrollTop + pointerY, pointerY, now.scale);
      props.onZoom?.(next);
    };
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      if (latest.current.docId === null) return;
      accumulated += event.deltaY * wheelRate(event);
      pointerY = event.clientY - el.getBoundingClientRect().top;
      if (!frame) frame = requestAnimationFrame(apply);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      el.removeEventListener('wheel', onWheel);
      cancelAnimationFrame(frame);
    };
  }, [areaRef, latest]);

  useLayoutEffect(() => {
    const el = areaRef.current;
    const { docId } = latest.current;
    const before = shown.current?.docId === docId ? shown.current.layout : null;
    shown.current = { layout, docId };
    if (!el) return;
    if (!before) {
      offset.current = el.scrollTop;
      return;
    }
    if (before.scale === layout.scale) return;
    const pending = anchor.current;
    anchor.current = null;
    // A view at the top of its document stays there: a pane laid out anew (a resized area, a
    // splitter drag) keeps showing the first lines.
    if (!pending && offset.current <= 0) return;
    el.scrollTop = pending
      ? anchoredScrollTop(pending, layout.tops, layout.pxPerPt)
      : keptScrollTop(before, layout, offset.current, el.clientHeight / 2);
    offset.current = el.scrollTop;
    onKept();
    // onKept reads the latest layout through a ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [areaRef, latest, layout]);
}
