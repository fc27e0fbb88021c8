import { useEffect, useRef, useState, type RefObject } from 'react';
import { afterNextFrame } from './afterNextFrame';
import type { PageLayout } from './layout';
import { pagesNear } from './visibility';

/** The longest the other slots wait for the page view's first picture, in milliseconds. */
export const SLOTS_REST_WAIT_MS = 1000;

/**
 * How many of the page slots, from the first on, the page view draws. While a newly shown
 * document at the top of its area waits for its first picture, only the slots near the visible
 * part are drawn and the rest of the column is one blank block of its size; every slot is drawn
 * once a picture has been shown and its frame drawn, as soon as the area scrolls near the blank
 * block, or after a second at most. Laying out hundreds of slots then does not hold back the first picture.
 */
export function useDrawnSlots(
  areaRef: RefObject<HTMLElement>,
  docKey: string,
  layout: PageLayout,
  visibleHeight: number,
  pictureShown: boolean,
): number {
  const [allDrawnOf, setAllDrawnOf] = useState<string | null>(null);
  const allDrawn = allDrawnOf === docKey;
  const count = layout.tops.length;
  // An area not measured yet cannot tell which slots are near: all are drawn.
  const drawn = allDrawn || visibleHeight <= 0 ? count : nearTop(layout, visibleHeight);
  const latest = useRef({ layout, drawn });
  latest.current = { layout, drawn };

  useEffect(() => {
    const area = areaRef.current;
    if (allDrawn || !area) return;
    const drawAll = () => setAllDrawnOf(docKey);
    const onScroll = () => {
      const { layout: now, drawn: shown } = latest.current;
      const near = pagesNear(now.tops, now.heights, area.scrollTop, area.clientHeight);
      if ((near.at(-1) ?? 0) >= shown) drawAll();
    };
    area.addEventListener('scroll', onScroll, { passive: true });
    const cancel = pictureShown ? afterNextFrame(drawAll) : timeout(drawAll, SLOTS_REST_WAIT_MS);
    return () => {
      area.removeEventListener('scroll', onScroll);
      cancel();
    };
  }, [areaRef, docKey, allDrawn, pictureShown]);

  return drawn;
}

/** The slots that reach the part near the view of an area at its top, at least one. */
function nearTop(layout: PageLayout, visibleHeight: number): number {
  const near = pagesNear(layout.tops, layout.heights, 0, visibleHeight);
  return Math.min(layout.tops.length, Math.max(1, (near.at(-1) ?? 0) + 1));
}

function timeout(run: () => void, ms: number): () => void {
  const timer = setTimeout(run, ms);
  return () => clearTimeout(timer);
}
