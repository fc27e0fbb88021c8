import { memo } from 'react';
import type { AssistantFlows } from '../../assistant/assistantFlows';
import type { ComparisonFlows } from '../../compare/comparisonFlows';
import { CompareSummary } from '../../compare/CompareSummary';
import { Inspector } from '../../panels/Inspector';
import { comparisonsStore, documentsStore, editingStore, layoutStore } from '../../state';
import { shownTab } from '../../state/comparisons';
import type { SettingsSection } from '../../base/types';
import type { WordEditingFlows } from '../../words/wordEditingFlows';
import { AssistantSection } from './AssistantSection';

export interface InspectorSectionProps {
  comparisons: Pick<ComparisonFlows, 'saveReport'>;
  words: Pick<WordEditingFlows, 'changeStyle' | 'copySelection' | 'deleteFromInspector'>;
  assistant: AssistantFlows;
  openSettings: (section: SettingsSection) => void;
}

/**
 * The inspector over the active document, the last status text and the words in hand, or the
 * summary of the comparison shown.
 */
export const InspectorSection = memo(function InspectorSection({ comparisons, words, assistant, openSettings }: InspectorSectionProps) {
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
      assistant={<AssistantSection assistant={assistant} openSettings={openSettings} />}
      comparison={comparison && <CompareSummary tab={comparison} onReport={comparisons.saveReport} />}
    />
  );
});
