import type { DocumentView } from '../commands';

/**
 * The raster version of the active document: its id, layout and revision and whether the
 * enhanced pictures are applied. It goes into picture addresses, so every change of the
 * pictures gives every page a new address. Empty without a document.
 */
export function rasterVersion(view: DocumentView | null): string {
  if (!view) return '';
  return `${view.id}:${view.layout}:${view.revision}:${view.enhance.applied ? 1 : 0}`;
}

/**
 * The word version: the raster version and the number of recognised pages, so that a newly
 * recognised page has every page's words fetched again while the pictures keep their addresses.
 */
export function wordVersion(view: DocumentView | null): string {
  if (!view) return '';
  return `${rasterVersion(view)}:${view.ocr.pagesDone.length}`;
}
