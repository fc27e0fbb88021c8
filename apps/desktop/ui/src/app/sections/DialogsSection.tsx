import { memo } from 'react';
import { MergeDialog } from '../../dialogs/MergeDialog';
import { PasswordDialog } from '../../dialogs/PasswordDialog';
import { SplitDialog } from '../../dialogs/SplitDialog';
import type { AssemblyFlows } from '../assemblyFlows';
import type { DocumentFlows } from '../documentFlows';
import { dialogsStore, documentsStore } from '../stores';
import { isBusy } from '../stores/documents';

export interface DialogsSectionProps {
  assembly: Pick<AssemblyFlows, 'merge' | 'split'>;
  documents: Pick<DocumentFlows, 'submitPassword'>;
}

/** The merge, split and password dialogs of the root. */
export const DialogsSection = memo(function DialogsSection({ assembly, documents }: DialogsSectionProps) {
  const merge = dialogsStore.useSelect((s) => s.merge);
  const split = dialogsStore.useSelect((s) => s.split);
  const password = dialogsStore.useSelect((s) => s.password);
  const tabs = documentsStore.useSelect((s) => s.tabs);
  const activeId = documentsStore.useSelect((s) => s.activeView?.id ?? null);
  const pageCount = documentsStore.useSelect((s) => s.activeView?.pageCount ?? 0);
  const busy = documentsStore.useSelect(isBusy);
  const dialogs = dialogsStore.useStore();

  return (
    <>
      <MergeDialog
        open={merge}
        tabs={tabs}
        initial={activeId === null ? [] : [{ kind: 'document', id: activeId }]}
        onMerge={(sources) => void assembly.merge(sources)}
        onClose={() => dialogs.dispatch({ type: 'closed', dialog: 'merge' })}
      />
      <SplitDialog
        open={split}
        pageCount={pageCount}
        onSplit={(rule) => void assembly.split(rule)}
        onClose={() => dialogs.dispatch({ type: 'closed', dialog: 'split' })}
      />
      <PasswordDialog
        ask={password}
        busy={busy}
        onSubmit={(text) => void documents.submitPassword(text)}
        onClose={() => dialogs.dispatch({ type: 'passwordAsked', request: null })}
      />
    </>
  );
});
