/** Word editing: the word being edited in place and the font catalogue its styles come from. */
import type { FontFace, PageWord } from '../../commands';
import { defineStore, type Store } from './store';

export interface EditingState {
  /** The word being edited and its page, or null. */
  word: PageWord | null;
  page: number | null;
  /** The font catalogue, loaded once at start (empty when that fails). */
  faces: FontFace[];
}

export type EditingAction =
  | { type: 'started'; word: PageWord; page: number }
  /** Editing ends without a change. */
  | { type: 'ended' }
  | { type: 'facesLoaded'; faces: FontFace[] };

export type EditingStore = Store<EditingState, EditingAction>;

const INITIAL: EditingState = { word: null, page: null, faces: [] };

export function editingReducer(state: EditingState, action: EditingAction): EditingState {
  switch (action.type) {
    case 'started':
      return { ...state, word: action.word, page: action.page };
    case 'ended':
      return state.word === null ? state : { ...state, word: null, page: null };
    case 'facesLoaded':
      return { ...state, faces: action.faces };
  }
}

export const isEditing = (state: EditingState) => state.word !== null;

export const editingStore = defineStore('editing', editingReducer, () => INITIAL);
