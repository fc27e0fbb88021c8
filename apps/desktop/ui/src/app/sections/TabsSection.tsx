import { memo } from 'react';
import type { ComparisonFlows } from '../../compare/comparisonFlows';
import { DocumentTabs, type TabEntry } from '../../panels/DocumentTabs';
import type { DocumentFlows } from '../../documents/documentFlows';
import { comparisonsStore, documentsStore } from '../../state';
import { comparisonTabKey, documentTabKey } from '../../base/notices';

export interface TabsSectionProps {
  documents: Pick<DocumentFlows, 'activate' | 'close' | 'openDialog'>;
  comparisons: Pick<ComparisonFlows, 'show' | 'close'>;
}

/** The tab strip: the documents in the program's order, then the comparisons. */
export const TabsSection = memo(function TabsSection({ documents, comparisons }: TabsSectionProps) {
  const tabs = documentsStore.useSelect((s) => s.tabs);
  const compared = comparisonsStore.useSelect((s) => s.entries);
  const shownId = comparisonsStore.useSelect((s) => s.shownId);

  const entries: TabEntry[] = [
    ...tabs.map(
      (tab): TabEntry => ({
        key: documentTabKey(tab.id),
        label: tab.fileName,
        title: tab.path,
        modified: tab.modified,
        active: tab.active && shownId === null,
        kind: 'doc',
        activate: () => void documents.activate(tab.id),
        close: () => void documents.close(tab.id),
      }),
    ),
    ...compared.map(
      (entry): TabEntry => ({
        key: comparisonTabKey(entry.id),
        label: entry.label,
        title: entry.title,
        modified: false,
        active: entry.id === shownId,
        kind: 'compare',
        activate: () => comparisons.show(entry.id),
        close: () => comparisons.close(entry.id),
      }),
    ),
  ];
  return <DocumentTabs entries={entries} onOpen={() => void documents.openDialog()} />;
});
