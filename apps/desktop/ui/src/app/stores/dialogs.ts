/** The dialogs of the root: which are open and what they ask, the update found and the build facts. */
import type { BuildInfo } from '../../commands';
import type { PasswordRequest, SettingsSection } from '../types';
import type { AvailableUpdate } from '../updates';
import { defineStore, type Store } from './store';

export interface DialogsState {
  merge: boolean;
  split: boolean;
  /** The password dialog is open exactly while a request is set. */
  password: PasswordRequest | null;
  /** The settings dialog is open exactly while a section is set. */
  settingsSection: SettingsSection | null;
  /** The update that the update check found, or null. */
  update: AvailableUpdate | null;
  /** The program's build facts, once known. */
  build: BuildInfo | null;
}

export type DialogsAction =
  | { type: 'opened'; dialog: 'merge' | 'split' }
  | { type: 'closed'; dialog: 'merge' | 'split' }
  | { type: 'passwordAsked'; request: PasswordRequest | null }
  | { type: 'settingsShown'; section: SettingsSection | null }
  | { type: 'updateFound'; update: AvailableUpdate }
  | { type: 'buildKnown'; build: BuildInfo };

export type DialogsStore = Store<DialogsState, DialogsAction>;

const INITIAL: DialogsState = { merge: false, split: false, password: null, settingsSection: null, update: null, build: null };

export function dialogsReducer(state: DialogsState, action: DialogsAction): DialogsState {
  switch (action.type) {
    case 'opened':
      return { ...state, [action.dialog]: true };
    case 'closed':
      return state[action.dialog] ? { ...state, [action.dialog]: false } : state;
    case 'passwordAsked':
      return { ...state, password: action.request };
    case 'settingsShown':
      return state.settingsSection === action.section ? state : { ...state, settingsSection: action.section };
    case 'updateFound':
      return { ...state, update: action.update };
    case 'buildKnown':
      return { ...state, build: action.build };
  }
}

export const dialogsStore = defineStore('dialogs', dialogsReducer, () => INITIAL);
