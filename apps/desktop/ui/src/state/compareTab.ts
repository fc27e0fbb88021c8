/**
 * The interface's record of one comparison, and what the change list, the toolbar and the tab
 * strip make of it: the changes listed under its filters and the toolbar's state.
 */
import type { ChangeKind, CompareChange, CompareDocument, CompareResult, CompareStatus, PageSize } from '../commands';

/** The interface's record of one comparison, one per comparison tab. */
export interface CompareTab {
  /** The last status; replaced by every progress event of its id. */
  job: CompareStatus;
  /** The finished result, once it has arrived. */
  report: CompareResult | null;
  /** The words of each side without pages, for its text pane. */
  texts: { a: CompareDocument | null; b: CompareDocument | null };
  /** The page sizes of each side with pages. */
  sizes: { a: readonly PageSize[]; b: readonly PageSize[] };
  /** The id of the selected change. */
  selected: number | null;
  /** Raised by each request to bring the selected change into view. */
  jumpSeq: number;
  /** Synchronised scrolling of the two panes. */
  sync: boolean;
  /** Changes only in punctuation or letter case are listed. */
  showMinor: boolean;
  /** Changes that look like recognition errors are listed. */
  showDoubtful: boolean;
  /** The kinds of the other changes that are listed; null means all four. */
  kinds: ReadonlySet<ChangeKind> | null;
}

export type Side = 'a' | 'b';

/** The filters of a comparison's change list. */
export type CompareFilters = Pick<CompareTab, 'showMinor' | 'showDoubtful' | 'kinds'>;

/** What the toolbar shows of the comparison shown. */
export interface CompareToolbarState {
  /** Listed changes. */
  count: number;
  /** The selected change among the listed ones, -1 when none. */
  index: number;
  sync: boolean;
  running: boolean;
  /** The report has arrived. */
  ready: boolean;
}

/** A comparison as the tab strip, tab cycling and the toolbar list it. */
export interface CompareEntry {
  id: number;
  /** The two sides' names joined by " ↔ ". */
  label: string;
  /** "Сравнение: " and the two sides' paths. */
  title: string;
  toolbar: CompareToolbarState;
}

/** The report's changes that pass the filters, in the report's order. */
export function listedChanges(changes: readonly CompareChange[], filters: CompareFilters): CompareChange[] {
  return changes.filter((change) => {
    if (change.ocrDoubt) return filters.showDoubtful;
    if (change.minor) return filters.showMinor;
    return filters.kinds === null || filters.kinds.has(change.kind);
  });
}

/** The listed changes of a comparison tab; none before its report. */
export function listedOf(tab: Pick<CompareTab, 'report'> & CompareFilters): CompareChange[] {
  return tab.report ? listedChanges(tab.report.changes, tab) : [];
}

export function toolbarOf(tab: CompareTab): CompareToolbarState {
  const listed = listedOf(tab);
  return {
    count: listed.length,
    index: listed.findIndex((c) => c.id === tab.selected),
    sync: tab.sync,
    running: tab.job.stage.stage !== 'done',
    ready: tab.report !== null,
  };
}
