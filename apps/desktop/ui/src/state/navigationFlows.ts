/** Going to pages and words, and the scroll that waits for a new page layout. */
import type { PageSize } from '../commands';
import type { ScrollRequest } from '../base/types';
import type { Stores } from './';
import { sameLayout, type LayoutKey } from './view';
import { sendScrolledPage } from './wordPage';

export type NavigationStores = Pick<Stores, 'documents' | 'view'>;

type ScrollOptions = Pick<ScrollRequest, 'whenHidden' | 'keepView'>;

/** A request for `page` carrying only the options that are set. */
function scrollRequest(page: number, { whenHidden, keepView }: ScrollOptions): ScrollRequest {
  return { page, ...(whenHidden ? { whenHidden } : {}), ...(keepView ? { keepView } : {}) };
}

export function navigationFlows({ documents, view }: NavigationStores) {
  const scrollTo = (request: ScrollRequest) => view.dispatch({ type: 'scrollRequested', request });

  /** Makes `page` the current page locally and tells the program; its failure is ignored. */
  function showPage(page: number): void {
    documents.dispatch({ type: 'pageShown', page });
    sendScrolledPage(view, page);
  }

  /** Goes to a page of the active document; a page outside it does nothing. */
  function goToPage(page: number): void {
    const active = documents.getState().activeView;
    if (!active || !Number.isInteger(page) || page < 0 || page >= active.pageCount) return;
    scrollTo({ page });
    showPage(page);
  }

  /** Brings a word into view and makes its page current. */
  function showWord(page: number, wordId: number): void {
    scrollTo({ page, wordId });
    showPage(page);
  }

  /** The page sizes of layout `key` have arrived: the pending scroll of that layout is made. */
  function sizesArrived(key: LayoutKey, sizes: PageSize[]): void {
    view.dispatch({ type: 'sizesLoaded', key, sizes });
    takePendingScroll(key);
  }

  function takePendingScroll(key: LayoutKey): void {
    const want = view.getState().pendingScroll;
    if (!want || !sameLayout(want, key) || !sameLayout(want, documents.getState().activeView)) return;
    view.dispatch({ type: 'pendingScrollTaken' });
    const { page, whenHidden, keepView } = want;
    requestAnimationFrame(() => scrollTo(scrollRequest(page, { whenHidden, keepView })));
  }

  /**
   * Brings `page` into view once the page sizes of layout `key` have arrived; with `whenHidden`
   * only when none of it is in view then; with `keepView` not at all, the page the view shows
   * then becoming the current one.
   */
  function scrollAfterLayout(key: LayoutKey, page: number, options: ScrollOptions = {}): void {
    view.dispatch({ type: 'scrollPending', key, request: scrollRequest(page, options) });
    // The sizes of this layout may have arrived while the flow awaited its answer.
    if (sameLayout(view.getState().sizesFor, key)) takePendingScroll(key);
  }

  const currentPage = () => documents.getState().activeView?.page ?? 0;

  return {
    scrollTo,
    goToPage,
    showWord,
    /** The page that the page view reports while the user scrolls: current locally, no scroll. */
    currentPageSeen: showPage,
    scrolled: () => view.dispatch({ type: 'scrolled' }),
    sizesArrived,
    scrollAfterLayout,
    prevPage: () => goToPage(currentPage() - 1),
    nextPage: () => goToPage(currentPage() + 1),
  };
}

export type NavigationFlows = ReturnType<typeof navigationFlows>;
