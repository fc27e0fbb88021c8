/**
 * The dialogs of the root: which are open and what they ask, the open section of the settings,
 * the update offered and the build facts.
 */
import type { BuildInfo } from '../commands';
import type { PasswordRequest, SettingsSection, UpdateOffer } from '../base/types';
import { defineStore, type Store } from './store';

/** The dialogs that are open or closed and ask nothing of the root. */
export type PlainDialog = 'merge' | 'split' | 'scan';

export interface DialogsState {
  merge: boolean;
  split: boolean;
  scan: boolean;
  /** The password dialog is open exactly while a request is set. */
  password: PasswordRequest | null;
  /** The settings window is open exactly while a section is set. */
  settingsSection: SettingsSection | null;
  /** The update that the update check offers; the update dialog is open while it is set. */
  update: UpdateOffer | null;
  /** The program's build facts, once known. */
  build: BuildInfo | null;
}

export type DialogsAction =
  | { type: 'opened'; dialog: PlainDialog }
  | { type: 'closed'; dialog: PlainDialog }
  | { type: 'passwordAsked'; request: PasswordRequest | null }
  | { type: 'settingsShown'; section: SettingsSection | null }
  | { type: 'updateFound'; update: UpdateOffer }
  | { type: 'updateDismissed' }
  | { type: 'buildKnown'; build: BuildInfo };

export type DialogsStore = Store<DialogsState, DialogsAction>;

const INITIAL: DialogsState = {
  merge: false,
  split: false,
  scan: false,
  password: null,
  settingsSection: null,
  update: null,
  build: null,
};

export function dialogsReducer(state: DialogsState, action: DialogsAction): DialogsState {
  switch (action.type) {
    case 'opened':
      return state[action.dialog] ? state : { ...state, [action.dialog]: true };
    case 'closed':
      return state[action.dialog] ? { ...state, [action.dialog]: false } : state;
    case 'passwordAsked':
      return { ...state, password: action.request };
    case 'settingsShown':
      return state.settingsSection === action.section ? state : { ...state, settingsSection: action.section };
    case 'updateFound':
      return { ...state, update: action.update };
    case 'updateDismissed':
      return state.update ? { ...state, update: null } : state;
    case 'buildKnown':
      return { ...state, build: action.build };
  }
}

export const dialogsStore = defineStore('dialogs', dialogsReducer, () => INITIAL);
