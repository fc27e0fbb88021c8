import type { DocumentView } from '../commands';
import { allPagesAt, withPageAt, type PictureVersions } from './pictureVersions';

/**
 * The raster version of the active document: its id, layout and revision and whether the
 * enhanced pictures are applied. It goes into picture addresses, so every change of the
 * pictures gives every page a new address. Empty without a document.
 */
export function rasterVersion(view: DocumentView | null): string {
  if (!view) return '';
  // A view without its enhancement status counts as one without enhanced pictures.
  return `${view.id}:${view.layout}:${view.revision}:${view.enhance?.applied ? 1 : 0}`;
}

/**
 * The word version: the raster version and the number of recognised pages, so that a newly
 * recognised page has every page's words fetched again while the pictures keep their addresses.
 */
export function wordVersion(view: DocumentView | null): string {
  if (!view) return '';
  return `${rasterVersion(view)}:${view.ocr.pagesDone.length}`;
}

/**
 * The picture versions after the active view `before` became `after`. A view of the same
 * raster version keeps them; a command that changed page `page` alone (a word command: it
 * rewrites only that page's own content) moves only that page to the new version when nothing
 * but the revision differs (the same document, layout and enhancement); any other change moves
 * every page.
 */
export function nextPictureVersions(
  versions: PictureVersions,
  before: DocumentView | null,
  after: DocumentView | null,
  page: number | null = null,
): PictureVersions {
  const version = rasterVersion(after);
  if (version === rasterVersion(before)) return versions;
  const onePage =
    page !== null &&
    before !== null &&
    after !== null &&
    page < after.pageCount &&
    rasterVersion({ ...before, revision: after.revision }) === version;
  return onePage ? withPageAt(versions, page, version) : allPagesAt(version);
}
