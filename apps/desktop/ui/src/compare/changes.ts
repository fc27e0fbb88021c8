/**
 * The rules that the change list, the marks, the bands, the toolbar and the stepping share:
 * how a change is classed and labelled, and how its words are marked on each side.
 */
import type {
  ChangeKind,
  CompareChange,
  ComparePlace,
  CompareSideFormat,
  CompareStage,
  CompareStats,
  CompareStatus,
} from '../commands';
import type { Side } from '../state/compareTab';

export type KindClass = 'doubt' | 'ins' | 'del' | 'rep' | 'mov';

export const KIND_CLASS: Record<ChangeKind, KindClass> = { insert: 'ins', delete: 'del', replace: 'rep', move: 'mov' };

export function kindClass(change: CompareChange): KindClass {
  return change.ocrDoubt ? 'doubt' : KIND_CLASS[change.kind];
}

/** The kind class, then " minor" for a minor change, then " cur" for the selected one. */
export function markClasses(change: CompareChange, selected: number | null): string {
  let classes: string = kindClass(change);
  if (change.minor) classes += ' minor';
  if (change.id === selected) classes += ' cur';
  return classes;
}

const KIND_LABEL: Record<ChangeKind, string> = {
  insert: 'вставка',
  delete: 'удаление',
  replace: 'замена',
  move: 'перемещение',
};

export function changeLabel(change: CompareChange): string {
  if (change.ocrDoubt) return 'возможно ошибка распознавания';
  if (change.minor === 'punct') return 'пунктуация';
  if (change.minor === 'case') return 'регистр';
  return KIND_LABEL[change.kind];
}

/** "стр. N" for a place on a page, else "строка N"; empty for no place. */
export function placeLabel(place: ComparePlace | null | undefined): string {
  if (!place) return '';
  return place.page !== null ? `стр. ${place.page + 1}` : `строка ${place.line + 1}`;
}

const FORMAT_LABEL: Record<CompareSideFormat, string> = {
  pdf: 'PDF',
  image: 'картинка',
  docx: 'Word',
  xlsx: 'Excel',
  text: 'текст',
};

export function formatLabel(format: string): string {
  return FORMAT_LABEL[format as CompareSideFormat] ?? format;
}

/** Page side: page → (word id → mark classes); a word in two changes keeps the later one's. */
export function pageMarks(listed: readonly CompareChange[], side: Side, selected: number | null): Map<number, Map<number, string>> {
  const marks = new Map<number, Map<number, string>>();
  for (const change of listed) {
    const span = change[side];
    if (!span) continue;
    const classes = markClasses(change, selected);
    for (const ref of span.refs) {
      let page = marks.get(ref.page);
      if (!page) marks.set(ref.page, (page = new Map()));
      page.set(ref.wordId, classes);
    }
  }
  return marks;
}

/** Text side: token index → mark classes, from `from` up to `to`; later changes win likewise. */
export function tokenMarks(listed: readonly CompareChange[], side: Side, selected: number | null): Map<number, string> {
  const marks = new Map<number, string>();
  for (const change of listed) {
    const span = change[side];
    if (!span) continue;
    const classes = markClasses(change, selected);
    for (let index = span.from; index < span.to; index += 1) marks.set(index, classes);
  }
  return marks;
}

/** The first listed change whose span on `side` covers the page word. */
export function changeAtWord(listed: readonly CompareChange[], side: Side, page: number, wordId: number): number | null {
  const found = listed.find((c) => c[side]?.refs.some((r) => r.page === page && r.wordId === wordId));
  return found?.id ?? null;
}

/** The first listed change whose span on `side` holds the token index. */
export function changeAtToken(listed: readonly CompareChange[], side: Side, index: number): number | null {
  const found = listed.find((c) => {
    const span = c[side];
    return span !== null && span.from <= index && index < span.to;
  });
  return found?.id ?? null;
}

/**
 * The change a step of +1 or -1 selects among the listed ones: from none selected, the first or
 * the last; otherwise the next or previous, wrapping both ways. Null when none is listed.
 */
export function steppedChange(listed: readonly CompareChange[], selected: number | null, step: 1 | -1): number | null {
  const n = listed.length;
  if (n === 0) return null;
  const at = listed.findIndex((c) => c.id === selected);
  if (at < 0) return listed[step === 1 ? 0 : n - 1].id;
  return listed[(at + step + n) % n].id;
}

export function progressText(stage: CompareStage): string {
  switch (stage.stage) {
    case 'opening':
      return 'Открываю документы…';
    case 'waitingOcr':
      return `Распознаю ${stage.side === 'a' ? 'A' : 'B'}: ${stage.done} из ${stage.total} стр.`;
    case 'extracting':
      return 'Извлекаю текст…';
    case 'diffing':
      return 'Сравниваю…';
    case 'done':
      return '';
    case 'failed':
      return `Не удалось сравнить: ${stage.error}`;
    case 'cancelled':
      return 'Отменено';
  }
}

/** The similarity below which the documents are taken as hardly matching. */
export const LOW_SIMILARITY = 0.15;

/** The summary says the documents hardly match: not identical, under 15 %, neither side empty. */
export function hardlyMatches(summary: CompareStats | null, job: Pick<CompareStatus, 'emptyA' | 'emptyB'>): boolean {
  return summary !== null && !summary.identical && summary.similarity < LOW_SIMILARITY && !job.emptyA && !job.emptyB;
}
