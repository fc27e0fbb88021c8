/** Documents and tabs: the active view, the tab list, the busy count and the last status text. */
import type { DocumentTab, DocumentView, ProgressPayload } from '../commands';
import { allPagesAt, type PictureVersions } from '../base/pictureVersions';
import { nextPictureVersions } from '../base/versions';
import { defineStore, type Store } from './store';

export interface DocumentsState {
  /** The view of the active tab, or null without a document. */
  activeView: DocumentView | null;
  /** The versions in the active view's page-picture addresses. */
  pictures: PictureVersions;
  tabs: DocumentTab[];
  /** Document commands running now: the interface is busy while any runs. */
  running: number;
  /** The last status text, which the inspector shows. */
  lastAction: string | null;
  /** The last recognition progress, or null. */
  recognition: ProgressPayload | null;
  /** The number of the newest tab-list request: the answers of older ones are dropped. */
  tabsRequest: number;
}

export type DocumentsAction =
  /** A command's new view; `page` is the one page the command changed, when it changed no other. */
  | { type: 'viewReplaced'; view: DocumentView | null; page?: number | null }
  /** The active view's current page, changed locally; nothing else changes. */
  | { type: 'pageShown'; page: number }
  /** A refreshed view: it keeps the current page when it is the same document. */
  | { type: 'viewRefreshed'; view: DocumentView }
  | { type: 'tabsRequested' }
  | { type: 'tabsLoaded'; request: number; tabs: DocumentTab[] }
  | { type: 'workStarted' }
  | { type: 'workEnded' }
  | { type: 'statusReported'; text: string }
  | { type: 'statusCleared' }
  | { type: 'recognitionProgressed'; progress: ProgressPayload | null };

export type DocumentsStore = Store<DocumentsState, DocumentsAction>;

const INITIAL: DocumentsState = {
  activeView: null,
  pictures: allPagesAt(''),
  tabs: [],
  running: 0,
  lastAction: null,
  recognition: null,
  tabsRequest: 0,
};

function withView(state: DocumentsState, view: DocumentView | null, page: number | null = null): DocumentsState {
  return { ...state, activeView: view, pictures: nextPictureVersions(state.pictures, state.activeView, view, page) };
}

export function documentsReducer(state: DocumentsState, action: DocumentsAction): DocumentsState {
  switch (action.type) {
    case 'viewReplaced':
      return withView(state, action.view, action.page);
    case 'pageShown': {
      const view = state.activeView;
      return view && view.page !== action.page ? { ...state, activeView: { ...view, page: action.page } } : state;
    }
    case 'viewRefreshed': {
      const current = state.activeView;
      const view = current && current.id === action.view.id ? { ...action.view, page: current.page } : action.view;
      return withView(state, view);
    }
    case 'tabsRequested':
      return { ...state, tabsRequest: state.tabsRequest + 1 };
    case 'tabsLoaded':
      return action.request === state.tabsRequest ? { ...state, tabs: action.tabs } : state;
    case 'workStarted':
      return { ...state, running: state.running + 1 };
    case 'workEnded':
      return { ...state, running: state.running - 1 };
    case 'statusReported':
      return { ...state, lastAction: action.text };
    case 'statusCleared':
      return state.lastAction === null ? state : { ...state, lastAction: null };
    case 'recognitionProgressed':
      return { ...state, recognition: action.progress };
  }
}

export const isBusy = (state: DocumentsState) => state.running > 0;

export const documentsStore = defineStore('documents', documentsReducer, () => INITIAL);
