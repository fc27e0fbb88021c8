import { memo } from 'react';
import type { ComparisonFlows } from '../../compare/comparisonFlows';
import { CompareSummary } from '../../compare/CompareSummary';
import { Inspector } from '../../panels/Inspector';
import { comparisonsStore, documentsStore, editingStore, layoutStore } from '../stores';
import { shownTab } from '../stores/comparisons';

export interface InspectorSectionProps {
  comparisons: Pick<ComparisonFlows, 'saveReport'>;
}

/**
 * The inspector over the active document, the last status text and the font catalogue, or the
 * summary of the comparison shown.
 */
export const InspectorSection = memo(function InspectorSection({ comparisons }: InspectorSectionProps) {
  const comparison = comparisonsStore.useSelect(shownTab);
  const tab = layoutStore.useSelect((s) => s.inspectorTab);
  const doc = documentsStore.useSelect((s) => s.activeView);
  const notice = documentsStore.useSelect((s) => s.lastAction);
  const faces = editingStore.useSelect((s) => s.faces);
  const layout = layoutStore.useStore();
  return (
    <Inspector
      tab={tab}
      onTab={(next) => layout.dispatch({ type: 'inspectorTabSet', tab: next })}
      doc={doc}
      notice={notice}
      faces={faces}
      comparison={comparison && <CompareSummary tab={comparison} onReport={comparisons.saveReport} />}
    />
  );
});
