/** What the page view's owner hands it and hears back. */
import type { MutableRefObject } from 'react';
import type { PageSize, PageWord, RedactArea } from '../commands';
import type { PageWordIds } from './selection';

/** Where the pages stand in the scroll content, in CSS pixels, and the scale in force. */
export interface PageGeometry {
  tops: number[];
  pxPerPt: number;
  sizes: PageSize[];
}

/** The page view's handle, placed into its owner's ref on every layout. */
export interface PageViewHandle {
  scrollTop: () => number;
  setScrollTop: (offset: number) => void;
  clientHeight: () => number;
  scrollHeight: () => number;
  geometry: () => PageGeometry;
}

export type { PageWordIds };

/**
 * What the page view's owner hands it for the words: the word being edited, and the callbacks
 * through which picking, editing, selecting, copying, deleting, blacking out and the context
 * menu reach the owner. Inputs that are not given do nothing.
 */
export interface WordInputs {
  editing?: PageWord | null;
  editingPage?: number | null;
  /** The edited word came back from a style change: the editor leaves the keyboard in the inspector. */
  editingResumed?: boolean;
  /** No edit, delete, redaction, search or rotation through the page view. */
  readOnly?: boolean;
  onPick?: (page: number, word: PageWord) => void;
  onSubmit?: (word: PageWord, text: string) => void;
  onCancel?: () => void;
  /** Always holds the editor's current text. */
  draftRef?: MutableRefObject<string>;
  onNotice?: (text: string) => void;
  /** The number of selected words changed. */
  onSelection?: (count: number) => void;
  /** Receives the operation that copies the selection. */
  copyRef?: MutableRefObject<() => Promise<void>>;
  /** Receives the operation that lists the editable selected words. */
  selectionRef?: MutableRefObject<() => PageWordIds[]>;
  onDelete?: (groups: PageWordIds[]) => void;
  /** Blacks out areas of one page; without it no redaction entries are offered. */
  onRedact?: (page: number, areas: RedactArea[]) => void;
  onRedactExit?: () => void;
  onRotate?: (page: number, degrees: 90 | -90) => void;
  onShowThumbs?: () => void;
  onSearch?: (text: string) => void;
}
