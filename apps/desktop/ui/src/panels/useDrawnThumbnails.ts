import type { DocumentView } from '../commands';
import { useAfterFirstPicture } from '../pages/useAfterFirstPicture';

/** The thumbnails after the current page drawn at once for a newly shown document: more than a sidebar holds. */
export const THUMBNAILS_DRAWN_FIRST = 24;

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
  const { after: allDrawn } = useAfterFirstPicture(doc?.id ?? null, pictureShown);
  if (!doc) return { count: 0, complete: false };
  if (allDrawn) return { count: doc.pageCount, complete: true };
  return { count: Math.min(doc.pageCount, doc.page + 1 + THUMBNAILS_DRAWN_FIRST), complete: false };
}
