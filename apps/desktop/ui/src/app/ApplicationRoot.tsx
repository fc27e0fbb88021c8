import type { PageSize } from '../commands';
import { MergeDialog } from '../dialogs/MergeDialog';
import { PasswordDialog } from '../dialogs/PasswordDialog';
import { SplitDialog } from '../dialogs/SplitDialog';
import { PageView } from '../pages/PageView';
import { useSearchWordLayer } from './useSearchWordLayer';
import { DocumentTabs, type TabEntry } from '../panels/DocumentTabs';
import { Inspector } from '../panels/Inspector';
import { Sidebar } from '../panels/Sidebar';
import { Toolbar, type ToolbarActions } from '../panels/Toolbar';
import { Splitter } from '../widgets/Splitter';
import { NoticeStrip } from './NoticeStrip';
import {
  bodyColumns,
  INSPECTOR_WIDTH,
  inspectorMinWidth,
  inspectorShownWidth,
  SIDEBAR_WIDTH,
} from './panels';
import { useApplication, type Application } from './useApplication';
import { useDragDrop } from './useDragDrop';
import { useStartup } from './useStartup';
import { rasterVersion, wordVersion } from './versions';

const NO_SIZES: readonly PageSize[] = [];

/**
 * The one component the page mounts: it holds the interface's state (in `useApplication`),
 * starts the launch work and the subscriptions (`useStartup`), and lays out the toolbar, the
 * tabs, the side panels around the page view, the notices and the dialogs.
 */
export function ApplicationRoot() {
  const app = useApplication();
  useStartup(app);
  const dropHighlight = useDragDrop((paths) => void app.flows.openAll(paths));
  const wordLayer = useSearchWordLayer(app.search);
  const { view, docs, panels, nav, comparisons } = app;

  const sidebarWidth = panels.sidebarOn ? panels.state.sidebarWidth : null;
  const inspectorWidth = panels.inspectorOn ? inspectorShownWidth(panels.state, app.inspectorTab) : null;
  const loaded = app.sizesLoadedFor;
  const sizesMatch = loaded !== null && view !== null && loaded.id === view.id;
  const layoutMatch = sizesMatch && loaded.layout === view.layout;

  return (
    <div className="app">
      <Toolbar
        doc={view}
        busy={docs.busy}
        zoom={app.zoom}
        effectiveZoom={app.effectiveZoom}
        sidebarOn={panels.sidebarOn}
        inspectorOn={panels.inspectorOn}
        searchOn={panels.sidebarOn && app.sidebarMode === 'search'}
        compare={comparisons.toolbar}
        actions={toolbarActions(app)}
      />
      <DocumentTabs entries={tabEntries(app)} onOpen={app.actions.openDialog} />
      <div className="body" style={{ gridTemplateColumns: bodyColumns(sidebarWidth, inspectorWidth) }}>
        {sidebarWidth !== null && (
          <>
            <Sidebar
              doc={view}
              mode={app.sidebarMode}
              onMode={app.setSidebarMode}
              version={rasterVersion(view)}
              selected={app.selectedPages}
              onSelect={app.setSelectedPages}
              onGo={nav.goToPage}
              pageActions={app.pageActions}
              openSplit={app.actions.openSplit}
              search={app.search}
              inputRef={app.searchInput}
              onRedactHits={() => void app.redaction.redactSearchHits()}
              comparisonShown={comparisons.shownId !== null}
            />
            <Splitter
              width={sidebarWidth}
              min={SIDEBAR_WIDTH.min}
              max={SIDEBAR_WIDTH.max}
              onWidth={panels.setSidebarWidth}
            />
          </>
        )}
        <div className={dropHighlight ? 'center drop-target' : 'center'}>
          {comparisons.shownId === null && (
            <PageView
              doc={view}
              sizes={sizesMatch ? app.sizes : NO_SIZES}
              version={wordVersion(view)}
              rasterVersion={rasterVersion(view)}
              busy={docs.busy}
              zoom={app.zoom}
              onZoom={app.setZoom}
              onEffectiveZoom={app.setEffectiveZoom}
              scrollTo={layoutMatch ? nav.scrollRequest : null}
              onScrolled={nav.scrolled}
              onCurrentPage={nav.currentPageSeen}
              redactMode={app.redactMode}
              wordLayer={wordLayer}
              onOpen={app.actions.openDialog}
              onScan={app.actions.openScan}
            />
          )}
          <NoticeStrip items={app.notices.items} onClose={app.notices.close} />
        </div>
        {inspectorWidth !== null && (
          <>
            <Splitter
              width={inspectorWidth}
              min={inspectorMinWidth(app.inspectorTab)}
              max={INSPECTOR_WIDTH.max}
              anchoredRight
              onWidth={panels.setInspectorWidth}
            />
            <Inspector
              tab={app.inspectorTab}
              onTab={app.setInspectorTab}
              doc={view}
              notice={docs.lastAction}
              faces={app.faces}
            />
          </>
        )}
      </div>
      <MergeDialog
        open={app.mergeOpen}
        tabs={docs.tabs}
        initial={app.mergeInitial}
        onMerge={(sources) => void app.assembly.merge(sources)}
        onClose={() => app.setMergeOpen(false)}
      />
      <SplitDialog
        open={app.splitOpen}
        pageCount={view?.pageCount ?? 0}
        onSplit={(rule) => void app.assembly.split(rule)}
        onClose={() => app.setSplitOpen(false)}
      />
      <PasswordDialog
        ask={app.passwordRequest}
        busy={docs.busy}
        onSubmit={(password) => void app.flows.submitPassword(password)}
        onClose={() => app.setPasswordRequest(null)}
      />
    </div>
  );
}

/** The tab strip's entries: the documents in the program's order, then the comparisons. */
function tabEntries(app: Application): TabEntry[] {
  const { comparisons } = app;
  const documents = app.docs.tabs.map(
    (tab): TabEntry => ({
      key: `doc-${tab.id}`,
      label: tab.fileName,
      title: tab.path,
      modified: tab.modified,
      active: tab.active && comparisons.shownId === null,
      kind: 'doc',
      activate: () => void app.flows.activate(tab.id),
      close: () => void app.flows.close(tab.id),
    }),
  );
  const compared = comparisons.entries.map(
    (entry): TabEntry => ({
      key: `cmp-${entry.id}`,
      label: entry.label,
      title: entry.title,
      modified: false,
      active: entry.id === comparisons.shownId,
      kind: 'compare',
      activate: () => comparisons.show(entry.id),
      close: () => comparisons.close(entry.id),
    }),
  );
  return [...documents, ...compared];
}

function toolbarActions(app: Application): ToolbarActions {
  const { actions, comparisons } = app;
  return {
    open: actions.openDialog,
    save: actions.save,
    saveAs: actions.saveAs,
    exportMarkdown: actions.exportMarkdown,
    print: actions.print,
    scan: actions.openScan,
    undo: actions.undo,
    enhance: () => void app.flows.toggleEnhance(),
    rotate: actions.rotateCurrent,
    goTo: app.nav.goToPage,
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
    compareDone: () => {
      if (comparisons.shownId !== null) comparisons.close(comparisons.shownId);
    },
  };
}
