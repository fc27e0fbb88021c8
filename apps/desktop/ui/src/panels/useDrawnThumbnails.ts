import { useEffect, useState } from 'react';
import type { DocumentView } from '../commands';
import { afterNextFrame } from '../pages/afterNextFrame';

/** The thumbnails after the current page drawn at once for a newly shown document: more than a sidebar holds. */
export const THUMBNAILS_DRAWN_FIRST = 24;
/** The longest the other thumbnails wait for the page view's first picture, in milliseconds. */
export const THUMBNAILS_REST_WAIT_MS = 1000;

/** How many of the document's thumbnails are drawn, from its first page on, and whether that is all of them. */
export interface DrawnThumbnails {
  count: number;
  complete: boolean;
}

/**
 * The thumbnails drawn. A newly shown document's list starts with the pages up to a screenful
 * after its current page; the rest follow once the page view has shown a picture of the document
 * and that frame is drawn, or after a second at most. Laying out hundreds of thumbnails then does
 * not hold back the first picture.
 */
export function useDrawnThumbnails(doc: DocumentView | null, pictureShown: boolean): DrawnThumbnails {
  const id = doc?.id ?? null;
  const [allDrawnOf, setAllDrawnOf] = useState<number | null>(() => (pictureShown ? id : null));
  const allDrawn = allDrawnOf === id;

  useEffect(() => {
    if (id === null || allDrawn) return;
    const drawAll = () => setAllDrawnOf(id);
    if (pictureShown) return afterNextFrame(drawAll);
    const timer = setTimeout(drawAll, THUMBNAILS_REST_WAIT_MS);
    return () => clearTimeout(timer);
  }, [id, allDrawn, pictureShown]);

  if (!doc) return { count: 0, complete: false };
  if (allDrawn) return { count: doc.pageCount, complete: true };
  return { count: Math.min(doc.pageCount, doc.page + 1 + THUMBNAILS_DRAWN_FIRST), complete: false };
}
