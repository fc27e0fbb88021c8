import { memo } from 'react';
import type { ComparisonFlows } from '../../compare/comparisonFlows';
import { CompareSummary } from '../../compare/CompareSummary';
import { Inspector } from '../../panels/Inspector';
import { NOT_YET_BUILT } from '../notYetBuilt';
import { comparisonsStore, documentsStore, editingStore, layoutStore } from '../stores';
import { shownTab } from '../stores/comparisons';
import type { WordEditingFlows } from '../wordEditingFlows';

export interface InspectorSectionProps {
  comparisons: Pick<ComparisonFlows, 'saveReport'>;
  words: Pick<WordEditingFlows, 'changeStyle' | 'copySelection' | 'deleteFromInspector'>;
}

/**
 * The inspector over the active document, the last status text and the words in hand, or the
 * summary of the comparison shown.
 */
export const InspectorSection = memo(function InspectorSection({ comparisons, words }: InspectorSectionProps) {
  const comparison = comparisonsStore.useSelect(shownTab);
  const tab = layoutStore.useSelect((s) => s.inspectorTab);
  const doc = documentsStore.useSelect((s) => s.activeView);
  const notice = documentsStore.useSelect((s) => s.lastAction);
  const faces = editingStore.useSelect((s) => s.faces);
  const editing = editingStore.useSelect((s) => s.word);
  const selectedWords = editingStore.useSelect((s) => s.selectedWords);
  const style = editingStore.useSelect((s) => s.style);
  const layout = layoutStore.useStore();
  return (
    <Inspector
      tab={tab}
      onTab={(next) => layout.dispatch({ type: 'inspectorTabSet', tab: next })}
      doc={doc}
      notice={notice}
      faces={faces}
      editing={editing}
      selectedWords={selectedWords}
      style={style}
      onStyle={(next) => void words.changeStyle(next)}
      onCopySelection={words.copySelection}
      onDelete={words.deleteFromInspector}
      assistant={
        <div className="scroll">
          <p className="note">{NOT_YET_BUILT.assistant}</p>
        </div>
      }
      comparison={comparison && <CompareSummary tab={comparison} onReport={comparisons.saveReport} />}
    />
  );
});
