/** What the page view's owner hands it and hears back. */
import type { PageSize } from '../commands';

/** "fit": the widest page fills the width; "page": whole pages fit; a number: percent of actual size. */
export type ZoomSetting = 'fit' | 'page' | number;

/** A request to bring a page, or a word on it, into view. */
export interface ScrollRequest {
  page: number;
  wordId?: number;
}

/** Where the pages stand in the scroll content, in CSS pixels, and the scale in force. */
export interface PageGeometry {
  tops: number[];
  pxPerPt: number;
  sizes: PageSize[];
}

/** The page view's handle, placed into its owner's ref on every layout. */
export interface PageViewHandle {
  scrollTop: () => number;
  setScrollTop: (offset: number) => void;
  clientHeight: () => number;
  scrollHeight: () => number;
  geometry: () => PageGeometry;
}
