/**
 * The comparisons of the root: their tabs in order of creation and the one shown in place of
 * the page view. This version makes no comparisons (the comparison flows refuse to start one),
 * so the list stays empty; the comparison screens fill it.
 */
import type { CompareEntry, CompareToolbarState } from '../../compare/types';
import { defineStore, type Store } from './store';

export interface ComparisonsState {
  entries: CompareEntry[];
  /** The comparison shown in place of the page view, or null. */
  shownId: number | null;
}

export type ComparisonsAction =
  | { type: 'shown'; id: number }
  /** The document tabs are shown again. */
  | { type: 'hidden' }
  | { type: 'closed'; id: number };

export type ComparisonsStore = Store<ComparisonsState, ComparisonsAction>;

export function comparisonsReducer(state: ComparisonsState, action: ComparisonsAction): ComparisonsState {
  switch (action.type) {
    case 'shown':
      return state.entries.some((e) => e.id === action.id) ? { ...state, shownId: action.id } : state;
    case 'hidden':
      return state.shownId === null ? state : { ...state, shownId: null };
    case 'closed':
      return {
        entries: state.entries.filter((e) => e.id !== action.id),
        shownId: state.shownId === action.id ? null : state.shownId,
      };
  }
}

/** The toolbar's state of the comparison shown, or null while none is. */
export function shownToolbar(state: ComparisonsState): CompareToolbarState | null {
  return state.entries.find((e) => e.id === state.shownId)?.toolbar ?? null;
}

export const comparisonsStore = defineStore('comparisons', comparisonsReducer, () => ({ entries: [], shownId: null }));
