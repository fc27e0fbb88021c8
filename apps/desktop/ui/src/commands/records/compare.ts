/** Records of document comparison. */

/** One side of a comparison: an open tab or a file on disk. */
export type SourceDto = { kind: 'document'; id: number } | { kind: 'file'; path: string };

/** Both false unless the user cleared the matching check box. */
export interface CompareOptions {
  ignoreCase: boolean;
  ignorePunct: boolean;
}

export type CompareSideFormat = 'pdf' | 'image' | 'docx' | 'xlsx' | 'text';

export interface CompareSideInfo {
  name: string;
  path: string;
  /** The document whose pages can be fetched with the `_of` page commands, or null. */
  docId: number | null;
  /** The side has pages. */
  pages: boolean;
  format: CompareSideFormat;
  pageCount: number;
  /** The side's tab was closed and the comparison keeps its own copy. */
  closed: boolean;
  ocrDone: number;
  ocrTotal: number;
  ocrFailed: number;
}

export type CompareStage =
  | { stage: 'opening' }
  | { stage: 'waitingOcr'; side: 'a' | 'b'; done: number; total: number }
  | { stage: 'extracting' }
  | { stage: 'diffing' }
  | { stage: 'done' }
  | { stage: 'failed'; error: string }
  | { stage: 'cancelled' };

export interface CompareStats {
  tokensA: number;
  tokensB: number;
  matched: number;
  /** 0 to 1. */
  similarity: number;
  inserted: number;
  deleted: number;
  replaced: number;
  moved: number;
  minor: number;
  doubtful: number;
  identical: boolean;
  /** Words of side A and of side B left out as running heads, feet and page numbers. */
  boilerplate: [number, number];
}

export interface CompareStatus {
  id: number;
  a: CompareSideInfo;
  b: CompareSideInfo;
  stage: CompareStage;
  /** Null until the comparison is done. */
  summary: CompareStats | null;
  /** No text was found on that side. */
  emptyA: boolean;
  emptyB: boolean;
}

export interface ComparePlace {
  /** Null for sides without pages. */
  page: number | null;
  /** The word's vertical position on the page in points, from the bottom edge. */
  y: number;
  /** The word's line in the side's text, from 0. */
  line: number;
}

export interface CompareBox {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface CompareWordRef {
  page: number;
  wordId: number;
  bbox: CompareBox;
}

export interface ChangeSpan {
  /** Word indexes over the side's whole text: from inclusive, to exclusive. */
  from: number;
  to: number;
  text: string;
  first: ComparePlace;
  last: ComparePlace;
  /** The page words the span covers; empty for sides without pages. */
  refs: CompareWordRef[];
}

export type ChangeKind = 'insert' | 'delete' | 'replace' | 'move';

export interface CompareChange {
  /** Equal to the change's position in the list. */
  id: number;
  kind: ChangeKind;
  /** The change is only in punctuation or only in letter case. */
  minor: 'punct' | 'case' | null;
  /** Looks like a recognition error rather than an edit. */
  ocrDoubt: boolean;
  /** Null for the side where the change has no words. */
  a: ChangeSpan | null;
  b: ChangeSpan | null;
  /** The other half of a move. */
  pair: number | null;
  before: string;
  after: string;
}

/** A place in side A and the place of the same text in side B, in reading order. */
export interface CompareAnchor {
  a: ComparePlace;
  b: ComparePlace;
}

export interface CompareResult {
  summary: CompareStats;
  changes: CompareChange[];
  anchors: CompareAnchor[];
}

export interface CompareToken {
  text: string;
  place: ComparePlace;
  /** Left out of the comparison. */
  boilerplate: boolean;
}

export interface CompareLine {
  tokens: CompareToken[];
}

export interface CompareBlock {
  kind: 'paragraph' | 'heading' | 'tableRow' | 'listItem';
  lines: CompareLine[];
}

/** The extracted text of one side (`compare_text`). */
export interface CompareDocument {
  kind: string;
  name: string;
  blocks: CompareBlock[];
  pageSizes: Array<[number, number]>;
}

export type ReportFormat = 'md' | 'pdf';
