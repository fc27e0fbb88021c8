import { memo } from 'react';
import { CompareDialog } from '../../compare/CompareDialog';
import type { ComparisonFlows } from '../../compare/comparisonFlows';
import { MergeDialog } from '../../dialogs/MergeDialog';
import { PasswordDialog } from '../../dialogs/PasswordDialog';
import { ScanDialog } from '../../dialogs/ScanDialog';
import { SplitDialog } from '../../dialogs/SplitDialog';
import type { AssemblyFlows } from '../../documents/assemblyFlows';
import type { DocumentFlows } from '../../documents/documentFlows';
import { isWindows } from '../../base/platform';
import { comparisonsStore, dialogsStore, documentsStore } from '../../state';
import { isBusy } from '../../state/documents';
import { ProgramDialogs } from './ProgramDialogs';

export interface DialogsSectionProps {
  assembly: Pick<AssemblyFlows, 'merge' | 'split' | 'scanResult'>;
  documents: Pick<DocumentFlows, 'submitPassword'>;
  comparisons: Pick<ComparisonFlows, 'start' | 'setOptions' | 'closeSetup'>;
}

/** The merge, split, password, comparison and scan dialogs of the root, then the settings and the update offer. */
export const DialogsSection = memo(function DialogsSection({ assembly, documents, comparisons }: DialogsSectionProps) {
  const compareOpen = comparisonsStore.useSelect((s) => s.setupOpen);
  const compareOptions = comparisonsStore.useSelect((s) => s.options);
  const merge = dialogsStore.useSelect((s) => s.merge);
  const split = dialogsStore.useSelect((s) => s.split);
  const password = dialogsStore.useSelect((s) => s.password);
  const scan = dialogsStore.useSelect((s) => s.scan);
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
      <CompareDialog
        open={compareOpen}
        tabs={tabs}
        activeId={activeId}
        options={compareOptions}
        onOptions={comparisons.setOptions}
        onStart={(a, b, options) => void comparisons.start(a, b, options)}
        onClose={comparisons.closeSetup}
      />
      <ScanDialog
        open={scan}
        windows={isWindows()}
        onClose={() => dialogs.dispatch({ type: 'closed', dialog: 'scan' })}
        onDone={(paths) => {
          dialogs.dispatch({ type: 'closed', dialog: 'scan' });
          void assembly.scanResult(paths);
        }}
      />
      <ProgramDialogs />
    </>
  );
});
