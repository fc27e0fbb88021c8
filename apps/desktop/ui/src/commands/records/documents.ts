/** Records of open documents, their pages and their words. */
import type { EnhanceStatus, OcrStatus } from './recognition';

/** How a word looks, as far as the program knows it. */
export interface WordStyle {
  /** Face id of the font catalogue. */
  faceId: string;
  /** Size in points, or null when unknown. */
  size: number | null;
  /** #rrggbb */
  color: string;
  underline: boolean;
  strike: boolean;
  /** How closely the chosen face matches the scanned ink, 0 to 1, or null. */
  similarity: number | null;
}

/**
 * One word of a page. Boxes are in PDF points with the origin at the bottom-left corner of the
 * page's visible box and y upwards; `y` is the word's bottom edge.
 */
export interface PageWord {
  /** The word's position in its page's word list. */
  id: number;
  text: string;
  x: number;
  y: number;
  w: number;
  h: number;
  editable: boolean;
  /** Why the word cannot be edited, or null. */
  whyNot: string | null;
  /** The name of the word's font in the file (empty when the file names none). */
  font: string;
  /** Recognised on a scanned page. */
  ocr: boolean;
  /** A text-layer word lying under a page picture. */
  covered: boolean;
  /** Of a recognised text layer (its text invisible, its ink the picture's): its font is no font the reader sees. */
  layer: boolean;
  /** Degrees. */
  angle: number;
  style: WordStyle | null;
}

/** The active document as most document commands answer it. */
export interface DocumentView {
  /** The document's id for this run. */
  id: number;
  /** Changes whenever the page layout changes. */
  layout: number;
  /** Changes whenever the content changes; part of page-picture addresses. */
  revision: number;
  path: string;
  fileName: string;
  pageCount: number;
  /** The current page, from 0. */
  page: number;
  widthMm: number;
  heightMm: number;
  widthPt: number;
  heightPt: number;
  pdfVersion: string | null;
  /** Always null: page pictures come through their own addresses. */
  image: null;
  /** Always 0. */
  imageWidth: number;
  /** Always 0. */
  imageHeight: number;
  /** Always "pdfium". */
  renderSource: string;
  renderError: string | null;
  /** The words of the current page. */
  words: PageWord[];
  /** Why the current page's own words could not be read, or null. */
  wordsError: string | null;
  /** Unsaved changes or a pending change of the opening password; always true for a non-PDF. */
  modified: boolean;
  /** The file is not a PDF file, so saving needs a new name. */
  needsSaveAs: boolean;
  /** Number of unsaved edits. */
  edits: number;
  /** How many of them are printed onto page pictures (recognised and text-layer words). */
  scanEdits: number;
  canUndo: boolean;
  /** An opening password will be present after the next save. */
  protected: boolean;
  /**
   * The file is encrypted with permissions that withhold something (printing, changes, copying…)
   * and that only its owner password lifts, with or without an opening password; the next save
   * keeps them.
   */
  restricted: boolean;
  ocr: OcrStatus;
  enhance: EnhanceStatus;
  /** A one-time message of the last command. */
  note: string | null;
  /** Why the font set is missing, or null. */
  fontsUnavailable: string | null;
}

/** One entry of the tab strip (`document_tabs`). */
export interface DocumentTab {
  id: number;
  fileName: string;
  path: string;
  modified: boolean;
  active: boolean;
}

/** One page's words and size, without its picture (`page_render`, `page_render_of`). */
export interface PageRender {
  page: number;
  /** The visible box in points, swapped for pages turned by 90 or 270 degrees. */
  widthPt: number;
  heightPt: number;
  /** Shown in the page's placeholder when set. */
  renderError: string | null;
  words: PageWord[];
  /** Why the page's words were not read, or null. */
  wordsError: string | null;
}

/** [width, height] of a page in points. */
export type PageSize = [number, number];

export interface SearchHit {
  page: number;
  /** Id of the first matched word. */
  wordId: number;
  /** Ids of all matched words, in page order. */
  wordIds: number[];
  /** The matched words' texts joined by one blank. */
  text: string;
}

export interface SearchResult {
  /** The query exactly as it was sent. */
  query: string;
  hits: SearchHit[];
  /** Pages still waiting for recognition, which may hold more hits later. */
  pendingPages: number[];
}
