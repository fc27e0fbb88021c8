/** Records of recognition and enhancement of scans. */

/** Progress of a recognition or enhancement run ("ocr-progress", "enhance-progress"). */
export interface ProgressPayload {
  /** The document's recognition or enhancement generation. */
  generation: number;
  /** The page the event reports, from 0. */
  page: number;
  done: number;
  total: number;
  /** The run has ended. */
  finished: boolean;
  error: string | null;
}

/** The document's page classification. */
export type DocumentKind = 'text' | 'scanned' | 'image' | 'mixed' | 'scan-layer';

/** Recognition status of a document (`DocumentView.ocr`). */
export interface OcrStatus {
  /** Indexes of the whole-page scans that recognition works on. */
  pagesToRecognize: number[];
  /** Indexes, ascending, of the pages recognised in the current generation. */
  pagesDone: number[];
  running: boolean;
  /** Null when recognition can run, else why not. */
  unavailable: string | null;
  error: string | null;
  kind: DocumentKind;
}

/** Enhancement status of a document (`DocumentView.enhance`). */
export interface EnhanceStatus {
  /** The interface offers enhancement only when this is true. */
  available: boolean;
  running: boolean;
  done: number;
  total: number;
  /** The enhanced pictures are in use. */
  applied: boolean;
  /** Enhanced pictures are made and kept, so enhancing again switches them on at once. */
  ready: boolean;
  error: string | null;
}
