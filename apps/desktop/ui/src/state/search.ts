/**
 * The search of the active document. Every change of the query sends a request and numbers it;
 * an answer is stored only while its request is the newest one, so a slow answer to an older
 * query, or to one sent before the search was cleared, never replaces the hits of the query in
 * the field.
 */
import type { SearchResult } from '../commands';
import { defineStore, type Store } from './store';

export interface SearchState {
  /** The query as typed. */
  query: string;
  result: SearchResult | null;
  /** The current hit, 0 when there is none. */
  index: number;
  /** The number of the newest request. */
  request: number;
  /** The search field is to take the focus once it is on the screen. */
  focusPending: boolean;
}

export type SearchAction =
  /** A query sent as request `state.request + 1`; a query of blanks drops the result at once. */
  | { type: 'querySent'; query: string }
  | { type: 'answered'; request: number; result: SearchResult; jump: boolean }
  | { type: 'hitChosen'; index: number }
  /** Empty query, no result, index 0; the answers still on their way are dropped. */
  | { type: 'cleared' }
  | { type: 'focusRequested' }
  | { type: 'focusTaken' };

export type SearchStore = Store<SearchState, SearchAction>;

const INITIAL: SearchState = { query: '', result: null, index: 0, request: 0, focusPending: false };

export function searchReducer(state: SearchState, action: SearchAction): SearchState {
  switch (action.type) {
    case 'querySent': {
      const sent = { ...state, query: action.query, request: state.request + 1 };
      return action.query.trim() === '' ? { ...sent, result: null, index: 0 } : sent;
    }
    case 'answered': {
      if (action.request !== state.request) return state;
      const last = Math.max(0, action.result.hits.length - 1);
      return { ...state, result: action.result, index: action.jump ? 0 : Math.min(state.index, last) };
    }
    case 'hitChosen':
      return { ...state, index: action.index };
    case 'cleared':
      return { ...INITIAL, request: state.request + 1, focusPending: state.focusPending };
    case 'focusRequested':
      return { ...state, focusPending: true };
    case 'focusTaken':
      return state.focusPending ? { ...state, focusPending: false } : state;
  }
}

export const searchStore = defineStore('search', searchReducer, () => INITIAL);
