/**
 * The versions in a document's page-picture addresses: one for every page, and a newer one for
 * each page that a change of that page alone has given one. A picture (and a thumbnail) is
 * fetched again only when the version of its own page changes.
 */
export interface PictureVersions {
  all: string;
  pages: ReadonlyMap<number, string>;
}

const NO_PAGES: ReadonlyMap<number, string> = new Map();

/** Every page at `version`. */
export function allPagesAt(version: string): PictureVersions {
  return { all: version, pages: NO_PAGES };
}

/** The version of one page's picture. */
export function pictureVersionOf(versions: PictureVersions, page: number): string {
  return versions.pages.get(page) ?? versions.all;
}

/** `versions` with page `page` alone at `version`. */
export function withPageAt(versions: PictureVersions, page: number, version: string): PictureVersions {
  return { all: versions.all, pages: new Map(versions.pages).set(page, version) };
}
