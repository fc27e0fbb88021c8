/** The root's actions by name, each acting on the stores' state at the moment it runs. */
import type { AssistantFlows } from '../assistant/assistantFlows';
import type { ComparisonFlows } from '../compare/comparisonFlows';
import type { AssemblyFlows } from '../documents/assemblyFlows';
import type { DocumentFlows } from '../documents/documentFlows';
import { cycledTab, type RootActions } from './menuActions';
import type { NavigationFlows } from '../state/navigationFlows';
import type { PageActions } from '../documents/pageActionFlows';
import type { RedactionFlows } from '../redaction/redactionFlows';
import type { SearchFlows } from '../search/searchFlows';
import type { Stores } from '../state';
import { isBusy } from '../state/documents';
import type { WordEditingFlows } from '../words/wordEditingFlows';
import { zoomInFrom, zoomOutFrom } from '../base/zoom';

/** The flows of one root, each made once over the stores it uses. */
export interface Flows {
  documents: DocumentFlows;
  assembly: AssemblyFlows;
  pages: PageActions;
  redaction: RedactionFlows;
  search: SearchFlows;
  navigation: NavigationFlows;
  comparisons: ComparisonFlows;
  words: WordEditingFlows;
  assistant: AssistantFlows;
}

/** The input that the page-number action focuses: the toolbar's page field. */
export function focusPageField(): void {
  const input = document.querySelector<HTMLInputElement>('.page-field input');
  input?.focus();
  input?.select();
}

export type ActionStores = Pick<
  Stores,
  'documents' | 'view' | 'layout' | 'search' | 'assistant' | 'dialogs' | 'editing' | 'comparisons'
>;

export function rootActions(stores: ActionStores, flows: Flows): RootActions {
  const { documents, view, layout, dialogs, comparisons } = stores;
  const { documents: docs, pages, navigation } = flows;
  const hasDocument = () => documents.getState().activeView !== null;

  const find = () => {
    layout.dispatch({ type: 'sidebarShown', mode: 'search' });
    stores.search.dispatch({ type: 'focusRequested' });
  };
  const showAssistant = () => {
    layout.dispatch({ type: 'inspectorShown', tab: 'assistant' });
    stores.assistant.dispatch({ type: 'focusRequested' });
  };
  const zoomBy = (step: typeof zoomInFrom) => {
    const { zoom, effectiveZoom } = view.getState();
    view.dispatch({ type: 'zoomSet', zoom: step(zoom, effectiveZoom) });
  };
  /** Over the document tabs in tab order, then the comparisons in order of creation. */
  const cycleTabs = (step: 1 | -1) => {
    const { tabs } = documents.getState();
    const { entries, shownId } = comparisons.getState();
    const shown = entries.findIndex((c) => c.id === shownId);
    const current = shown >= 0 ? tabs.length + shown : tabs.findIndex((t) => t.active);
    const next = cycledTab(tabs.length + entries.length, current, step);
    if (next === null) return;
    if (next < tabs.length) void docs.activate(tabs[next].id);
    else flows.comparisons.show(entries[next - tabs.length].id);
  };

  return {
    openDialog: () => void docs.openDialog(),
    openScan: () => dialogs.dispatch({ type: 'opened', dialog: 'scan' }),
    openMerge: () => dialogs.dispatch({ type: 'opened', dialog: 'merge' }),
    save: () => void docs.save(),
    saveAs: () => void docs.saveAs(),
    exportMarkdown: () => void docs.exportMarkdown(),
    protect: docs.protect,
    unprotect: () => void docs.unprotect(),
    print: docs.print,
    close: () => {
      const active = documents.getState().activeView;
      if (comparisons.getState().shownId !== null) flows.comparisons.closeShown();
      else if (active) void docs.close(active.id);
    },
    undo: () => void docs.undo(),
    find,
    toggleSidebar: () => layout.dispatch({ type: 'sidebarToggled' }),
    toggleInspector: () => layout.dispatch({ type: 'inspectorToggled' }),
    showAssistant,
    zoomIn: () => zoomBy(zoomInFrom),
    zoomOut: () => zoomBy(zoomOutFrom),
    setZoom: (zoom) => view.dispatch({ type: 'zoomSet', zoom }),
    setTheme: (theme) => layout.dispatch({ type: 'themeChosen', theme }),
    prevPage: navigation.prevPage,
    nextPage: navigation.nextPage,
    focusPageField,
    rotateCurrent: (delta) => void pages.rotateCurrent(delta),
    deletePages: () => void pages.deletePages(),
    insertBlank: () => void pages.insertBlankAfter(),
    insertFile: () => void pages.insertFilesAfter(),
    extractPages: () => void pages.extractPages(),
    openSplit: () => {
      if (hasDocument()) dialogs.dispatch({ type: 'opened', dialog: 'split' });
    },
    toggleRedaction: () => {
      if (hasDocument()) view.dispatch({ type: 'redactionToggled' });
    },
    enhance: () => void docs.enhance(),
    restore: () => void docs.restore(),
    openCompareSetup: () => {
      if (!isBusy(documents.getState())) flows.comparisons.openSetup();
    },
    cycleTabs,
    openSettings: (section) => dialogs.dispatch({ type: 'settingsShown', section }),
    endEditing: () => stores.editing.dispatch({ type: 'ended' }),
    compareSync: flows.comparisons.toggleSync,
    compareNextChange: flows.comparisons.nextChange,
    comparePrevChange: flows.comparisons.prevChange,
  };
}
