/**
 * What the root asks of comparisons. This version has no comparison screens: starting one or
 * opening its setup answers that comparison is not available yet, so there is never a
 * comparison to show, step through or report on.
 */
import type { CompareOptions, CompareStatus, ReportFormat, SourceDto } from '../commands';
import { NOT_YET_BUILT } from '../app/notYetBuilt';
import type { Stores } from '../app/stores';
import { notify } from '../app/stores/notices';

export type ComparisonStores = Pick<Stores, 'comparisons' | 'editing' | 'notices'>;

export function comparisonFlows({ comparisons, editing, notices }: ComparisonStores) {
  const refuse = () => notify(notices, NOT_YET_BUILT.compare, 'error');
  return {
    start: async (_a: SourceDto, _b: SourceDto, _options: CompareOptions): Promise<CompareStatus | null> => {
      refuse();
      return null;
    },
    openSetup: refuse,
    /** Word editing ends and the comparison takes the place of the page view. */
    show: (id: number) => {
      editing.dispatch({ type: 'ended' });
      comparisons.dispatch({ type: 'shown', id });
    },
    close: (id: number) => comparisons.dispatch({ type: 'closed', id }),
    /** Closes the comparison shown, if any. */
    closeShown: () => {
      const { shownId } = comparisons.getState();
      if (shownId !== null) comparisons.dispatch({ type: 'closed', id: shownId });
    },
    toggleSync: () => undefined,
    nextChange: () => undefined,
    prevChange: () => undefined,
    saveReport: (_format: ReportFormat) => undefined,
  };
}

export type ComparisonFlows = ReturnType<typeof comparisonFlows>;
