/**
 * View and navigation: zoom, the page sizes of the active document, scroll requests and the
 * scroll that waits for a new layout, the selected pages and the redaction mode.
 */
import type { DocumentView, PageSize } from '../commands';
import type { ScrollRequest, ZoomSetting } from '../base/types';
import { defineStore, type Store } from './store';

/** Identifies the page layout that a list of sizes belongs to. */
export interface LayoutKey {
  id: number;
  layout: number;
}

export const sameLayout = (a: LayoutKey | null, b: LayoutKey | null) =>
  a !== null && b !== null && a.id === b.id && a.layout === b.layout;

export interface ViewState {
  zoom: ZoomSetting;
  /** The percentage that the page view reports for the zoom in force. */
  effectiveZoom: number;
  scrollRequest: ScrollRequest | null;
  /** A page to bring into view once the sizes of its layout have arrived. */
  pendingScroll: (LayoutKey & ScrollRequest) | null;
  /** The page sizes of the active document, and the layout they belong to (null: none loaded). */
  sizes: PageSize[];
  sizesFor: LayoutKey | null;
  /** 0-based, ascending, without duplicates. */
  selectedPages: number[];
  /** The document, layout and current page that the selection was last set for. */
  selectionOf: (LayoutKey & { page: number }) | null;
  /** The page view blacks out the areas drawn on it. */
  redactMode: boolean;
  /** Word commands under way, each after its own set_page: scrolling must not move the page meanwhile. */
  wordPagePairs: number;
  /** The last page that scrolling made current while word commands were under way. */
  scrollPageWaiting: number | null;
  /** The document whose page the page view last showed a picture of. */
  pictureShownOf: number | null;
}

export type ViewAction =
  | { type: 'zoomSet'; zoom: ZoomSetting }
  | { type: 'effectiveZoomSeen'; percent: number }
  | { type: 'scrollRequested'; request: ScrollRequest }
  /** The page view took the scroll request. */
  | { type: 'scrolled' }
  | { type: 'scrollPending'; key: LayoutKey; request: ScrollRequest }
  | { type: 'pendingScrollTaken' }
  | { type: 'sizesLoaded'; key: LayoutKey | null; sizes: PageSize[] }
  | { type: 'pagesSelected'; pages: number[] }
  /** The active document's view changed: the selection and the redaction mode follow it. */
  | { type: 'activeViewChanged'; view: DocumentView | null }
  | { type: 'redactionToggled' }
  | { type: 'redactionEnded' }
  | { type: 'wordPagePairStarted' }
  /** Clears the waiting page once the last pair has ended: the flow then sends it. */
  | { type: 'wordPagePairEnded' }
  | { type: 'scrollPageWaits'; page: number }
  /** The page view shows a picture of one of the document's pages. */
  | { type: 'pictureShown'; id: number };

export type ViewStore = Store<ViewState, ViewAction>;

const INITIAL: ViewState = {
  zoom: 'fit',
  effectiveZoom: 100,
  scrollRequest: null,
  pendingScroll: null,
  sizes: [],
  sizesFor: null,
  selectedPages: [],
  selectionOf: null,
  redactMode: false,
  wordPagePairs: 0,
  scrollPageWaiting: null,
  pictureShownOf: null,
};

/**
 * The selection after a new view: the current page alone for another document or layout
 * (nothing without a document), and whenever the current page changes while at most one page
 * is selected; a selection of several pages survives page changes.
 */
function followView(state: ViewState, view: DocumentView | null): ViewState {
  if (!view) return { ...state, selectedPages: [], selectionOf: null, redactMode: false };
  const was = state.selectionOf;
  if (was && sameLayout(was, view) && was.page === view.page) return state;
  const sameDocument = was !== null && was.id === view.id;
  const moved = !sameLayout(was, view) || (view.page !== was?.page && state.selectedPages.length <= 1);
  return {
    ...state,
    selectedPages: moved ? [view.page] : state.selectedPages,
    selectionOf: { id: view.id, layout: view.layout, page: view.page },
    // Redaction belongs to the document it started on.
    redactMode: sameDocument && state.redactMode,
  };
}

export function viewReducer(state: ViewState, action: ViewAction): ViewState {
  switch (action.type) {
    case 'zoomSet':
      return { ...state, zoom: action.zoom };
    case 'effectiveZoomSeen':
      return { ...state, effectiveZoom: action.percent };
    case 'scrollRequested':
      return { ...state, scrollRequest: action.request };
    case 'scrolled':
      return { ...state, scrollRequest: null };
    case 'scrollPending':
      return { ...state, pendingScroll: { ...action.key, ...action.request } };
    case 'pendingScrollTaken':
      return { ...state, pendingScroll: null };
    case 'sizesLoaded':
      return { ...state, sizes: action.sizes, sizesFor: action.key };
    case 'pagesSelected':
      return { ...state, selectedPages: action.pages };
    case 'activeViewChanged':
      return followView(state, action.view);
    case 'redactionToggled':
      return { ...state, redactMode: !state.redactMode };
    case 'redactionEnded':
      return { ...state, redactMode: false };
    case 'wordPagePairStarted':
      return { ...state, wordPagePairs: state.wordPagePairs + 1 };
    case 'wordPagePairEnded': {
      const wordPagePairs = state.wordPagePairs - 1;
      return { ...state, wordPagePairs, scrollPageWaiting: wordPagePairs === 0 ? null : state.scrollPageWaiting };
    }
    case 'scrollPageWaits':
      return { ...state, scrollPageWaiting: action.page };
    case 'pictureShown':
      return state.pictureShownOf === action.id ? state : { ...state, pictureShownOf: action.id };
  }
}

export const viewStore = defineStore('view', viewReducer, () => INITIAL);
