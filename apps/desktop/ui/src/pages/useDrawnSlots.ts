import { useEffect, useRef, type RefObject } from 'react';
import type { PageLayout } from './layout';
import { useAfterFirstPicture } from './useAfterFirstPicture';
import { pagesNear } from './visibility';

/**
 * How many of the page slots, from the first on, the page view draws. While a newly shown
 * document at the top of its area waits for its first picture, only the slots near the visible
 * part are drawn and the rest of the column is one blank block of its size; every slot is drawn
 * once a picture has been shown and its frame drawn, as soon as the area scrolls near the blank
 * block, or after a second at most. Laying out hundreds of slots then does not hold back the
 * first picture. `visibleHeight` is the area's client height, 0 while it is not measured.
 */
export function useDrawnSlots(
  areaRef: RefObject<HTMLElement>,
  docKey: string,
  layout: PageLayout,
  visibleHeight: number,
  pictureShown: boolean,
): number {
  const { after: allDrawn, now: drawAll } = useAfterFirstPicture(docKey || null, pictureShown);
  const count = layout.tops.length;
  // An area not measured yet cannot tell which slots are near: all are drawn.
  const drawn = allDrawn || visibleHeight <= 0 ? count : nearTop(layout, visibleHeight);
  const latest = useRef({ layout, drawn });
  latest.current = { layout, drawn };

  useEffect(() => {
    const area = areaRef.current;
    if (allDrawn || !area) return;
    const onScroll = () => {
      const { layout: now, drawn: shown } = latest.current;
      const near = pagesNear(now.tops, now.heights, area.scrollTop, area.clientHeight);
      if ((near.at(-1) ?? 0) >= shown) drawAll();
    };
    area.addEventListener('scroll', onScroll, { passive: true });
    return () => area.removeEventListener('scroll', onScroll);
  }, [areaRef, allDrawn, drawAll]);

  return drawn;
}

/** The slots that reach the part near the view of an area at its top, at least one. */
function nearTop(layout: PageLayout, visibleHeight: number): number {
  const near = pagesNear(layout.tops, layout.heights, 0, visibleHeight);
  return Math.min(layout.tops.length, Math.max(1, (near.at(-1) ?? 0) + 1));
}
