import { memo, useMemo } from 'react';
import type { ComparisonFlows } from '../../compare/comparisonFlows';
import { Toolbar, type ToolbarActions } from '../../panels/Toolbar';
import type { DocumentFlows } from '../../documents/documentFlows';
import type { RootActions } from '../menuActions';
import type { NavigationFlows } from '../../state/navigationFlows';
import { comparisonsStore, documentsStore, layoutStore, viewStore } from '../../state';
import { shownToolbar } from '../../state/comparisons';
import { isBusy } from '../../state/documents';
import { inspectorOn, sidebarOn } from '../../state/layout';

export interface ToolbarSectionProps {
  actions: RootActions;
  documents: Pick<DocumentFlows, 'toggleEnhance'>;
  navigation: Pick<NavigationFlows, 'goToPage'>;
  comparisons: ComparisonFlows;
}

/** The toolbar over the active document, the zoom, the panels and the comparison shown. */
export const ToolbarSection = memo(function ToolbarSection({ actions, documents, navigation, comparisons }: ToolbarSectionProps) {
  const doc = documentsStore.useSelect((s) => s.activeView);
  const busy = documentsStore.useSelect(isBusy);
  const zoom = viewStore.useSelect((s) => s.zoom);
  const effectiveZoom = viewStore.useSelect((s) => s.effectiveZoom);
  const sidebar = layoutStore.useSelect(sidebarOn);
  const inspector = layoutStore.useSelect(inspectorOn);
  const searchMode = layoutStore.useSelect((s) => s.sidebarMode === 'search');
  const compare = comparisonsStore.useSelect(shownToolbar);

  const requests = useMemo(
    (): ToolbarActions => ({
      open: actions.openDialog,
      save: actions.save,
      saveAs: actions.saveAs,
      exportMarkdown: actions.exportMarkdown,
      print: actions.print,
      scan: actions.openScan,
      undo: actions.undo,
      enhance: () => void documents.toggleEnhance(),
      rotate: actions.rotateCurrent,
      goTo: navigation.goToPage,
      setZoom: actions.setZoom,
      zoomIn: actions.zoomIn,
      zoomOut: actions.zoomOut,
      toggleSidebar: actions.toggleSidebar,
      toggleInspector: actions.toggleInspector,
      find: actions.find,
      compareOpen: actions.openCompareSetup,
      comparePrev: comparisons.prevChange,
      compareNext: comparisons.nextChange,
      compareSync: comparisons.toggleSync,
      compareReport: comparisons.saveReport,
      compareDone: comparisons.closeShown,
    }),
    [actions, documents, navigation, comparisons],
  );

  return (
    <Toolbar
      doc={doc}
      busy={busy}
      zoom={zoom}
      effectiveZoom={effectiveZoom}
      sidebarOn={sidebar}
      inspectorOn={inspector}
      searchOn={sidebar && searchMode}
      compare={compare}
      actions={requests}
    />
  );
});
