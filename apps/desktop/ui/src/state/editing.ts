/**
 * Word editing: the word being edited in place, the style asked for it, the number of words
 * selected on the page, and the font catalogue the styles come from.
 */
import type { FontFace, PageWord, TextStyle } from '../commands';
import type { EditedBand } from '../base/editedBand';
import { defineStore, type Store } from './store';

export interface EditingState {
  /** The word being edited and its page, or null. */
  word: PageWord | null;
  page: number | null;
  /** The style that the next replacement of the word asks for; a missing or null part is automatic. */
  style: TextStyle;
  /** The number of words selected on the page. */
  selectedWords: number;
  /** The font catalogue, loaded once at start (empty when that fails). */
  faces: FontFace[];
  /** The line of the last replaced word, shown from a band of its page's new picture first. */
  band: EditedBand | null;
  /**
   * The edited word came back from a style change made in the inspector: the editor leaves the
   * keyboard in the inspector's control the user works in. A word picked on the page takes it.
   */
  resumed: boolean;
}

export type EditingAction =
  | { type: 'started'; word: PageWord; page: number; resumed?: boolean }
  /** Editing ends without a change. */
  | { type: 'ended' }
  | { type: 'styleSet'; style: TextStyle }
  | { type: 'selectionCounted'; count: number }
  | { type: 'facesLoaded'; faces: FontFace[] }
  | { type: 'bandSet'; band: EditedBand | null };

export type EditingStore = Store<EditingState, EditingAction>;

const INITIAL: EditingState = {
  word: null,
  page: null,
  style: {},
  selectedWords: 0,
  faces: [],
  band: null,
  resumed: false,
};

export function editingReducer(state: EditingState, action: EditingAction): EditingState {
  switch (action.type) {
    case 'started':
      return { ...state, word: action.word, page: action.page, resumed: action.resumed ?? false };
    case 'ended':
      return state.word === null ? state : { ...state, word: null, page: null, resumed: false };
    case 'styleSet':
      return { ...state, style: action.style };
    case 'selectionCounted':
      return state.selectedWords === action.count ? state : { ...state, selectedWords: action.count };
    case 'facesLoaded':
      return { ...state, faces: action.faces };
    case 'bandSet':
      return { ...state, band: action.band };
  }
}

export const isEditing = (state: EditingState) => state.word !== null;

/** Words are being edited or selected: the inspector then shows the text tab. */
export const wordsInFocus = (state: EditingState) => state.word !== null || state.selectedWords > 0;

export const editingStore = defineStore('editing', editingReducer, () => INITIAL);
