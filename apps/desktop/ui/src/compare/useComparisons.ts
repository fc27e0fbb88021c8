import { useCallback, useMemo } from 'react';
import type { CompareOptions, CompareStatus, ReportFormat, SourceDto } from '../commands';
import { NOT_YET_BUILT } from '../app/notYetBuilt';
import type { NoticeKind } from '../app/notices';

/** A comparison as the tab strip and tab cycling list it. */
export interface CompareEntry {
  id: number;
  /** The two sides' names joined by " ↔ ". */
  label: string;
  /** "Сравнение: " and the two sides' paths. */
  title: string;
}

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

/** The comparisons that the root holds and the requests it makes of them. */
export interface Comparisons {
  entries: CompareEntry[];
  /** The comparison shown in place of the page view, or null. */
  shownId: number | null;
  /** The toolbar's state while a comparison is shown, else null. */
  toolbar: CompareToolbarState | null;
  start: (a: SourceDto, b: SourceDto, options: CompareOptions) => Promise<CompareStatus | null>;
  openSetup: () => void;
  show: (id: number) => void;
  hide: () => void;
  close: (id: number) => void;
  toggleSync: () => void;
  nextChange: () => void;
  prevChange: () => void;
  saveReport: (format: ReportFormat) => void;
}

/**
 * The comparisons of the root. This version has no comparison screens: starting one or
 * opening its setup answers that comparison is not available yet, and there is never a
 * comparison to show.
 */
export function useComparisons(notify: (text: string, kind?: NoticeKind) => void): Comparisons {
  const refuse = useCallback(() => notify(NOT_YET_BUILT.compare, 'error'), [notify]);
  return useMemo(
    () => ({
      entries: [],
      shownId: null,
      toolbar: null,
      start: async () => {
        refuse();
        return null;
      },
      openSetup: refuse,
      show: () => undefined,
      hide: () => undefined,
      close: () => undefined,
      toggleSync: () => undefined,
      nextChange: () => undefined,
      prevChange: () => undefined,
      saveReport: () => undefined,
    }),
    [refuse],
  );
}
