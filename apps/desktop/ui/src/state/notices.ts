/** The notices over the page area: short information that goes away, and errors that stay. */
import { withNotice, type Notice, type NoticeKind } from '../base/notices';
import { defineStore, type Store } from './store';

export interface NoticesState {
  items: Notice[];
  /** The id of the last notice added. */
  lastId: number;
}

export type NoticesAction = { type: 'added'; text: string; kind: NoticeKind } | { type: 'closed'; id: number };

export type NoticesStore = Store<NoticesState, NoticesAction>;

export function noticesReducer(state: NoticesState, action: NoticesAction): NoticesState {
  switch (action.type) {
    case 'added': {
      const id = state.lastId + 1;
      return { items: withNotice(state.items, { id, text: action.text, kind: action.kind }), lastId: id };
    }
    case 'closed':
      return { ...state, items: state.items.filter((n) => n.id !== action.id) };
  }
}

/** Adds a notice: "info" by default, or an "error". */
export function notify(notices: NoticesStore, text: string, kind: NoticeKind = 'info'): void {
  notices.dispatch({ type: 'added', text, kind });
}

export const noticesStore = defineStore('notices', noticesReducer, () => ({ items: [], lastId: 0 }));
