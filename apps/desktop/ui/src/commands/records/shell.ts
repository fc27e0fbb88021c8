/** Records of the program's shell commands. */

/** Facts fixed when the program was built (`build_info`). */
export interface BuildInfo {
  version: string;
  /** Short commit hash, ten hexadecimal digits. */
  commit: string;
  /** Build date as YYYY-MM-DD. */
  built: string;
  os: string;
  arch: string;
}

/** A package update offered on Linux (`update_check_linux`); keys in this order. */
export interface UpdateInfo {
  version: string;
  notes: string;
  pubDate: string | null;
  url: string;
  sha256: string;
  size: number;
  package: string;
}

/** What the self-test learns about the running program (`selftest_env`). */
export interface SelftestEnv {
  version: string;
  os: string;
  arch: string;
  /** Null when the PDF engine loaded, else why it did not. */
  pdfium: string | null;
  /** Null when recognition is available, else why not. */
  ocr: string | null;
  layout: boolean;
  /** Null when the font folder loaded, else why it did not. */
  fonts: string | null;
  /** The self-test folder's settings file, or null. */
  config: unknown;
}

/** Ids of the window menu's items, as the event "menu" carries them. */
export type MenuId =
  | 'open' | 'scan' | 'merge' | 'save' | 'save-as' | 'export-md' | 'protect' | 'unprotect'
  | 'print' | 'close' | 'undo' | 'find' | 'toggle-sidebar' | 'toggle-inspector' | 'assistant'
  | 'zoom-in' | 'zoom-out' | 'zoom-fit' | 'zoom-page' | 'zoom-actual'
  | 'theme-system' | 'theme-light' | 'theme-dark'
  | 'prev-page' | 'next-page' | 'go-to-page' | 'rotate-cw' | 'rotate-ccw' | 'delete-pages'
  | 'insert-blank' | 'insert-file' | 'extract-pages' | 'split' | 'redact-area' | 'enhance'
  | 'restore' | 'compare' | 'next-tab' | 'prev-tab' | 'settings' | 'about';
