import { useCallback, useRef, useState } from 'react';
import { commands } from '../commands';
import type { ScrollRequest } from '../pages/types';
import type { DocumentStore } from './useDocuments';
import type { LayoutKey } from './usePageSizes';

export interface Navigation {
  scrollRequest: ScrollRequest | null;
  scrollTo: (request: ScrollRequest) => void;
  /** The page view took the request. */
  scrolled: () => void;
  /** Brings `page` into view once the page sizes of layout `key` have arrived. */
  scrollAfterLayout: (key: LayoutKey, page: number) => void;
  /** To be called with every arrival of page sizes. */
  sizesArrived: (key: LayoutKey) => void;
  goToPage: (page: number) => void;
  /** The page the page view reports while the user scrolls. */
  currentPageSeen: (page: number) => void;
}

const sameLayout = (a: LayoutKey | null, b: LayoutKey | null) =>
  a !== null && b !== null && a.id === b.id && a.layout === b.layout;

/** Going to pages, scroll requests, and the scroll that waits for a new page layout. */
export function useNavigation(docs: DocumentStore, sizesFor: () => LayoutKey | null): Navigation {
  const [scrollRequest, setScrollRequest] = useState<ScrollRequest | null>(null);
  const pending = useRef<(LayoutKey & { page: number }) | null>(null);
  const { view: latestView, setViewPage } = docs;

  const scrollTo = useCallback((request: ScrollRequest) => setScrollRequest(request), []);
  const scrolled = useCallback(() => setScrollRequest(null), []);

  const sizesArrived = useCallback(
    (key: LayoutKey) => {
      const want = pending.current;
      const view = latestView();
      if (!want || !view || !sameLayout(want, key) || !sameLayout(want, view)) return;
      pending.current = null;
      requestAnimationFrame(() => setScrollRequest({ page: want.page }));
    },
    [latestView],
  );

  const scrollAfterLayout = useCallback(
    (key: LayoutKey, page: number) => {
      pending.current = { ...key, page };
      // The sizes of this layout may have arrived while the flow awaited its answer.
      if (sameLayout(sizesFor(), key)) sizesArrived(key);
    },
    [sizesFor, sizesArrived],
  );

  const goToPage = useCallback(
    (page: number) => {
      const view = latestView();
      if (!view || !Number.isInteger(page) || page < 0 || page >= view.pageCount) return;
      setScrollRequest({ page });
      setViewPage(page);
      commands.setPage(page).catch(() => undefined);
    },
    [latestView, setViewPage],
  );

  const currentPageSeen = useCallback(
    (page: number) => {
      setViewPage(page);
      commands.setPage(page).catch(() => undefined);
    },
    [setViewPage],
  );

  return { scrollRequest, scrollTo, scrolled, scrollAfterLayout, sizesArrived, goToPage, currentPageSeen };
}
