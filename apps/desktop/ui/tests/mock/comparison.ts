/**
 * Fixture records of comparisons: statuses, results, changes and side texts built from a few
 * given fields, shared by the unit tests, the mock back end and the browser tests.
 */
import type {
  ChangeKind,
  ChangeSpan,
  CompareChange,
  CompareDocument,
  ComparePlace,
  CompareResult,
  CompareSideInfo,
  CompareStats,
  CompareStatus,
} from '../../src/commands/records';

export function makePlace(page: number | null, y: number, line = 0): ComparePlace {
  return { page, y, line };
}

/** A span of words `from`..`to` whose first and last words stand at the given places. */
export function makeSpan(from: number, to: number, first: ComparePlace, last = first, refs: Array<[number, number]> = []): ChangeSpan {
  return {
    from,
    to,
    text: `слова ${from}–${to}`,
    first,
    last,
    refs: refs.map(([page, wordId]) => ({ page, wordId, bbox: { x0: 0, y0: 0, x1: 1, y1: 1 } })),
  };
}

export function makeChange(id: number, kind: ChangeKind, fields: Partial<CompareChange> = {}): CompareChange {
  return {
    id,
    kind,
    minor: null,
    ocrDoubt: false,
    a: kind === 'insert' ? null : makeSpan(id, id + 1, makePlace(0, 700, id)),
    b: kind === 'delete' ? null : makeSpan(id, id + 1, makePlace(0, 700, id)),
    pair: null,
    before: '',
    after: '',
    ...fields,
  };
}

export function makeStats(fields: Partial<CompareStats> = {}): CompareStats {
  return {
    tokensA: 100,
    tokensB: 100,
    matched: 90,
    similarity: 0.9,
    inserted: 0,
    deleted: 0,
    replaced: 0,
    moved: 0,
    minor: 0,
    doubtful: 0,
    identical: false,
    boilerplate: [0, 0],
    ...fields,
  };
}

export function makeSideInfo(fields: Partial<CompareSideInfo> = {}): CompareSideInfo {
  const path = fields.path ?? '/docs/v1.pdf';
  return {
    name: path.slice(path.lastIndexOf('/') + 1),
    path,
    docId: null,
    pages: false,
    format: 'text',
    pageCount: 0,
    closed: false,
    ocrDone: 0,
    ocrTotal: 0,
    ocrFailed: 0,
    ...fields,
  };
}

export function makeStatus(id: number, fields: Partial<CompareStatus> = {}): CompareStatus {
  return {
    id,
    a: makeSideInfo({ path: '/docs/v1.txt' }),
    b: makeSideInfo({ path: '/docs/v2.txt' }),
    stage: { stage: 'opening' },
    summary: null,
    emptyA: false,
    emptyB: false,
    ...fields,
  };
}

export function makeResult(changes: CompareChange[], fields: Partial<CompareResult> = {}): CompareResult {
  return { summary: makeStats(), changes, anchors: [], ...fields };
}

/** A text of one paragraph per line, one token per word, each line its own source line. */
export function makeText(lines: string[], name = 'v.txt'): CompareDocument {
  return {
    kind: 'text',
    name,
    pageSizes: [],
    blocks: lines.map((text, line) => ({
      kind: 'paragraph' as const,
      lines: [{ tokens: text.split(' ').map((word) => ({ text: word, place: makePlace(null, 0, line), boilerplate: false })) }],
    })),
  };
}
