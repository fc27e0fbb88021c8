/**
 * Fixture records for tests: complete `DocumentView`s and words built from a few given fields.
 */
import type {
  DocumentTab,
  DocumentView,
  EnhanceStatus,
  OcrStatus,
  PageWord,
} from '../../src/commands/records';

/** A4 in points. */
export const A4: [number, number] = [595.276, 841.89];

export function makeWord(id: number, text: string, fields: Partial<PageWord> = {}): PageWord {
  return {
    id,
    text,
    x: 72 + id * 40,
    y: 720,
    w: 8 * text.length,
    h: 12,
    editable: true,
    whyNot: null,
    font: 'Helvetica',
    ocr: false,
    covered: false,
    layer: false,
    angle: 0,
    style: null,
    ...fields,
  };
}

/** Words of one line, one per blank-separated part of `line`. */
export function makeWords(line: string): PageWord[] {
  return line.split(/\s+/).filter(Boolean).map((text, i) => makeWord(i, text));
}

export function makeOcrStatus(fields: Partial<OcrStatus> = {}): OcrStatus {
  return {
    pagesToRecognize: [],
    pagesDone: [],
    running: false,
    unavailable: null,
    error: null,
    kind: 'text',
    ...fields,
  };
}

export function makeEnhanceStatus(fields: Partial<EnhanceStatus> = {}): EnhanceStatus {
  return {
    available: false,
    running: false,
    done: 0,
    total: 0,
    applied: false,
    ready: false,
    error: null,
    ...fields,
  };
}

export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

export function makeDocumentView(fields: Partial<DocumentView> = {}): DocumentView {
  const path = fields.path ?? '/home/user/Документы/договор.pdf';
  return {
    id: 1,
    layout: 1,
    revision: 1,
    path,
    fileName: fileNameOf(path),
    pageCount: 3,
    page: 0,
    widthMm: 210,
    heightMm: 297,
    widthPt: A4[0],
    heightPt: A4[1],
    pdfVersion: '1.7',
    image: null,
    imageWidth: 0,
    imageHeight: 0,
    renderSource: 'pdfium',
    renderError: null,
    words: makeWords('Договор поставки № 17'),
    wordsError: null,
    modified: false,
    needsSaveAs: false,
    edits: 0,
    scanEdits: 0,
    canUndo: false,
    protected: false,
    restricted: false,
    ocr: makeOcrStatus(),
    enhance: makeEnhanceStatus(),
    note: null,
    fontsUnavailable: null,
    ...fields,
  };
}

export function tabOf(view: DocumentView, active: boolean): DocumentTab {
  return { id: view.id, fileName: view.fileName, path: view.path, modified: view.modified, active };
}
