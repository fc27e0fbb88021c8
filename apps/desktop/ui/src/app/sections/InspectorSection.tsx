import { memo } from 'react';
import { Inspector } from '../../panels/Inspector';
import { documentsStore, editingStore, layoutStore } from '../stores';

/** The inspector over the active document, the last status text and the font catalogue. */
export const InspectorSection = memo(function InspectorSection() {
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
    />
  );
});
