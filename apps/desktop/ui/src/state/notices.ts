/**
 * The notices over the page area: short information that goes away, and errors that stay. A
 * notice about a document or a comparison goes with its tab: it is shown while that tab is.
 */
import { withNotice, type Notice, type NoticeKind, type NoticeOwner } from '../base/notices';
import { defineStore, type Store } from './store';

export interface NoticesState {
  items: Notice[];
  /** The id of the last notice added. */
  lastId: number;
  /** The key of the tab shown ("doc-{id}", "cmp-{id}"), or null without one. */
  shown: NoticeOwner;
}

export type NoticesAction =
  /** A notice; without an owner it goes with the tab shown now. */
  | { type: 'added'; text: string; kind: NoticeKind; owner?: NoticeOwner }
  | { type: 'closed'; id: number }
  | { type: 'tabShown'; key: NoticeOwner };

export type NoticesStore = Store<NoticesState, NoticesAction>;

export function noticesReducer(state: NoticesState, action: NoticesAction): NoticesState {
  switch (action.type) {
    case 'added': {
      const id = state.lastId + 1;
      const owner = action.owner === undefined ? state.shown : action.owner;
      return { ...state, items: withNotice(state.items, { id, text: action.text, kind: action.kind, owner }), lastId: id };
    }
    case 'closed':
      return { ...state, items: state.items.filter((n) => n.id !== action.id) };
    case 'tabShown':
      return state.shown === action.key ? state : { ...state, shown: action.key };
  }
}

/**
 * Adds a notice: "info" by default, or an "error". It goes with the tab shown now unless
 * `owner` names another tab, or null for a notice of the whole program.
 */
export function notify(notices: NoticesStore, text: string, kind: NoticeKind = 'info', owner?: NoticeOwner): void {
  notices.dispatch({ type: 'added', text, kind, owner });
}

/** The notices shown: the program's own and those of the tab shown. */
export const shownNotices = (items: readonly Notice[], shown: NoticeOwner): Notice[] =>
  items.filter((n) => (n.owner ?? null) === null || n.owner === shown);

export const noticesStore = defineStore('notices', noticesReducer, () => ({ items: [], lastId: 0, shown: null }));
