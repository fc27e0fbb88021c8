import { useEffect, useRef, useState, type RefObject } from 'react';
import { commands, type DocumentView } from '../commands';
import { pictureVersionOf, type PictureVersions } from '../base/pictureVersions';
import type { DrawnThumbnails } from './useDrawnThumbnails';

/** Pages within this distance of the list's visible part count as visible, in CSS pixels. */
export const THUMBNAIL_MARGIN_PX = 200;

/** A fetched thumbnail: the picture as a data address and the version it was fetched for. */
export interface Thumbnail {
  url: string;
  version: string;
}

const NOTHING = new Map<number, Thumbnail>();
const NO_PAGES: number[] = [];

/**
 * The next page to fetch: of the visible pages, nearest to the current page first (ties in the
 * order they became visible), the first whose picture is missing or of another version than
 * its page's and whose last request at that version did not fail. `version` is every page's
 * version, or the picture versions of the pages. Null when there is none.
 */
export function nextThumbnail(
  visible: readonly number[],
  current: number,
  pictures: ReadonlyMap<number, Thumbnail>,
  version: string | PictureVersions,
  failed: ReadonlyMap<number, string>,
): number | null {
  const versionOf = (page: number) => (typeof version === 'string' ? version : pictureVersionOf(version, page));
  const order = visible
    .map((page, seen) => ({ page, seen }))
    .sort((a, b) => Math.abs(a.page - current) - Math.abs(b.page - current) || a.seen - b.seen);
  const next = order.find(
    ({ page }) => pictures.get(page)?.version !== versionOf(page) && failed.get(page) !== versionOf(page),
  );
  return next?.page ?? null;
}

/** Something that belongs to one document, forgotten when another one is shown. */
interface OfDocument<T> {
  id: number | null;
  value: T;
}

/**
 * The thumbnails of the active document's pages near the visible part of `list`, fetched one
 * at a time, and again whenever the version of its page changes; a stale picture stays until
 * its new one arrives. The thumbnails in `list` are the elements with a `data-page` attribute;
 * the watch takes in every change of how many the list draws, and nothing is fetched before the
 * list is complete: the page view's first picture comes first.
 *
 * A page whose request failed is not asked for again at the same version until it has left
 * the visible part and come back, so a failing page never loops.
 */
export function useThumbnails(
  doc: DocumentView | null,
  versions: PictureVersions,
  list: RefObject<HTMLElement>,
  drawn: DrawnThumbnails,
): ReadonlyMap<number, Thumbnail> {
  const id = doc?.id ?? null;
  const [pictures, setPictures] = useState<OfDocument<Map<number, Thumbnail>>>({ id, value: new Map() });
  const [visible, setVisible] = useState<OfDocument<number[]>>({ id, value: [] });
  const [settled, setSettled] = useState(0);
  const inFlight = useRef(false);
  const failed = useRef<{ id: number | null; pages: Map<number, string> }>({ id, pages: new Map() });
  const shownId = useRef(id);
  shownId.current = id;
  if (failed.current.id !== id) failed.current = { id, pages: new Map() };

  const shownPictures = pictures.id === id ? pictures.value : NOTHING;
  const shownVisible = visible.id === id ? visible.value : NO_PAGES;

  // The watch of which thumbnails lie near the visible part, set up again for every page list.
  const layout = doc?.layout;
  useEffect(() => {
    const root = list.current;
    if (id === null || !root || typeof IntersectionObserver === 'undefined') return;
    setVisible({ id, value: [] });
    const observer = new IntersectionObserver(
      (entries) => {
        setVisible((now) => {
          const pages = now.id === id ? [...now.value] : [];
          for (const entry of entries) {
            const page = Number((entry.target as HTMLElement).dataset.page);
            const at = pages.indexOf(page);
            if (entry.isIntersecting && at < 0) pages.push(page);
            if (!entry.isIntersecting && at >= 0) {
              pages.splice(at, 1);
              failed.current.pages.delete(page);
            }
          }
          return { id, value: pages };
        });
      },
      { root, rootMargin: `${THUMBNAIL_MARGIN_PX}px 0px` },
    );
    root.querySelectorAll('[data-page]').forEach((element) => observer.observe(element));
    return () => observer.disconnect();
  }, [id, drawn.count, layout, list]);

  const current = doc?.page ?? 0;
  const { complete } = drawn;
  useEffect(() => {
    if (id === null || !complete || inFlight.current) return;
    const page = nextThumbnail(shownVisible, current, shownPictures, versions, failed.current.pages);
    if (page === null) return;
    inFlight.current = true;
    const asked = pictureVersionOf(versions, page);
    commands
      .thumbnail(page)
      .then((url) => {
        if (shownId.current !== id) return;
        setPictures((now) => {
          const value = new Map(now.id === id ? now.value : NOTHING);
          value.set(page, { url, version: asked });
          return { id, value };
        });
      })
      .catch(() => {
        if (failed.current.id === id) failed.current.pages.set(page, asked);
      })
      .finally(() => {
        inFlight.current = false;
        setSettled((n) => n + 1);
      });
  }, [id, complete, current, shownVisible, shownPictures, versions, settled]);

  return shownPictures;
}
