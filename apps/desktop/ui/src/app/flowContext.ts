import type { ShellBridge } from '../commands';
import type { NoticeKind } from './notices';
import type { PasswordRequest } from './types';
import type { DocumentStore } from './useDocuments';
import type { Navigation } from './useNavigation';
import type { Search } from './useSearch';

/**
 * What the document flows work with: the root's state and operations, read afresh whenever a
 * flow needs them (the getters answer the latest state, also after the flow has awaited).
 */
export interface FlowContext {
  docs: DocumentStore;
  nav: Navigation;
  search: Search;
  notify: (text: string, kind?: NoticeKind) => void;
  /** The window's bridge: its dialogs and questions. */
  shell: () => ShellBridge;
  passwordRequest: () => PasswordRequest | null;
  setPasswordRequest: (request: PasswordRequest | null) => void;
  /** Forgets the last recognition progress. */
  forgetRecognition: () => void;
  /** Shows the document tabs again in place of a comparison. */
  hideComparison: () => void;
  closeMergeDialog: () => void;
  closeSplitDialog: () => void;
  /** The page selection of the active document. */
  selectedPages: () => number[];
  /** When the last print request was accepted, in milliseconds since 1970 (0: never). */
  lastPrint: { current: number };
  /** Whether the one-time hint after the first redaction of the run has been shown. */
  redactionHintShown: { current: boolean };
}
