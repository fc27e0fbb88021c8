/** State records of the root that several parts of the page read. */

/**
 * What the password dialog asks for: a password to open a file, one to set on the active
 * document, or the owner password that a file with restricted permissions needs before its
 * password is changed (`password`, the new one) or removed.
 */
export type PasswordRequest =
  | { kind: 'open'; path: string; fileName: string; error?: string }
  | { kind: 'set'; fileName: string }
  | { kind: 'owner'; fileName: string; password: string | null; error?: string };

export type SidebarMode = 'pages' | 'search';

export type SettingsSection = 'appearance' | 'panels' | 'assistant' | 'about';

/** "fit": the widest page fills the width; "page": whole pages fit; a number: percent of actual size. */
export type ZoomSetting = 'fit' | 'page' | number;

/** A request to bring a page, or a word on it, into view. */
export interface ScrollRequest {
  page: number;
  wordId?: number;
  /** Only when no part of the page is in view: what the user sees of it stays where it is. */
  whenHidden?: boolean;
  /** No scrolling at all: the view stays where it is and the page it shows becomes the current
   * one, after a change that leaves the pages in view where they were (a reordering). */
  keepView?: boolean;
}

/** Download progress: bytes done and bytes in total, the total 0 when it is not known. */
export type UpdateProgress = (done: number, total: number) => void;

/** An update that the check found, with the ways to install it and to start the new version. */
export interface UpdateOffer {
  version: string;
  /** Release notes; empty when there are none. */
  notes: string;
  install: (progress: UpdateProgress) => Promise<void>;
  restart: () => Promise<void>;
}
