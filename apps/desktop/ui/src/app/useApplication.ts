import { useCallback, useEffect, useRef, useState } from 'react';
import {
  commands,
  shellBridge,
  type BuildInfo,
  type FontFace,
  type MergeSource,
  type ProgressPayload,
  type SearchHit,
} from '../commands';
import { useComparisons } from '../compare/useComparisons';
import type { ZoomSetting } from '../pages/types';
import { useThemeChoice } from '../styles/useTheme';
import { assemblyFlows } from './assemblyFlows';
import type { AutomationHandle } from './automation';
import { documentFlows } from './documentFlows';
import type { FlowContext } from './flowContext';
import { actionTable, cycledTab, type RootActions } from './menuActions';
import { NOT_YET_BUILT } from './notYetBuilt';
import { pageActionFlows } from './pageActionFlows';
import { redactionFlows } from './redactionFlows';
import type { InspectorTab } from './panels';
import type { PasswordRequest, SidebarMode } from './types';
import type { AvailableUpdate } from './updates';
import { useDocuments } from './useDocuments';
import { useNavigation } from './useNavigation';
import { useNotices } from './useNotices';
import { usePageSizes, type LayoutKey } from './usePageSizes';
import { usePanels } from './usePanels';
import { useSearch } from './useSearch';
import { useSelectedPages } from './useSelectedPages';
import { useWordEditing } from './useWordEditing';
import { zoomInFrom, zoomOutFrom } from './zoom';

/** The input that the page-number action focuses: the toolbar's page field. */
export function focusPageField(): void {
  const input = document.querySelector<HTMLInputElement>('.page-field input');
  input?.focus();
  input?.select();
}

/**
 * All state of the interface, held in one place, with the flows that change it and the table
 * of actions that the menu, the keys and the toolbar share. Every render builds the flows and
 * the actions afresh over the current state.
 */
export function useApplication() {
  const notices = useNotices();
  const { notify } = notices;
  const editing = useWordEditing();
  const docs = useDocuments(notify, editing.end);
  const view = docs.activeView;

  const sizesArrived = useRef<(key: LayoutKey) => void>(() => undefined);
  const { sizes, loadedFor: sizesLoadedFor, sizesFor } = usePageSizes(view, (key) => sizesArrived.current(key));
  const nav = useNavigation(docs, sizesFor);
  sizesArrived.current = nav.sizesArrived;

  const showHit = (hit: SearchHit) => {
    nav.scrollTo({ page: hit.page, wordId: hit.wordId });
    docs.setViewPage(hit.page);
    commands.setPage(hit.page).catch(() => undefined);
  };
  const search = useSearch(showHit, notify);
  const panels = usePanels();
  const [theme, chooseTheme] = useThemeChoice();
  const comparisons = useComparisons(notify);
  const [selectedPages, setSelectedPages, latestSelection] = useSelectedPages(view);

  const [zoom, setZoom] = useState<ZoomSetting>('fit');
  const [effectiveZoom, setEffectiveZoom] = useState(100);
  const [sidebarMode, setSidebarMode] = useState<SidebarMode>('pages');
  const [inspectorTab, setInspectorTab] = useState<InspectorTab>('assistant');
  const [passwordRequest, setPasswordRequestState] = useState<PasswordRequest | null>(null);
  const passwordRef = useRef(passwordRequest);
  const [mergeOpen, setMergeOpen] = useState(false);
  const [splitOpen, setSplitOpen] = useState(false);
  const [redactMode, setRedactMode] = useState(false);
  const [recognition, setRecognition] = useState<ProgressPayload | null>(null);
  const [faces, setFaces] = useState<FontFace[]>([]);
  const [build, setBuild] = useState<BuildInfo | null>(null);
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const lastPrint = useRef(0);
  const redactionHintShown = useRef(false);
  const searchInput = useRef<HTMLInputElement>(null);
  // Each find request focuses the search field once the render it causes has mounted the field:
  // a timer set by the request may fire before that render in some web views.
  const [searchFocusRequest, setSearchFocusRequest] = useState(0);
  useEffect(() => {
    if (searchFocusRequest === 0) return;
    searchInput.current?.focus();
    searchInput.current?.select();
  }, [searchFocusRequest]);

  const setPasswordRequest = useCallback((request: PasswordRequest | null) => {
    passwordRef.current = request;
    setPasswordRequestState(request);
  }, []);

  // Word editing and redaction belong to the document they started on.
  const { end: endEditing } = editing;
  useEffect(() => {
    endEditing();
    setRedactMode(false);
  }, [view?.id, endEditing]);

  const ctx: FlowContext = {
    docs,
    nav,
    search,
    notify,
    shell: shellBridge,
    passwordRequest: () => passwordRef.current,
    setPasswordRequest,
    forgetRecognition: () => setRecognition(null),
    hideComparison: comparisons.hide,
    closeMergeDialog: () => setMergeOpen(false),
    closeSplitDialog: () => setSplitOpen(false),
    selectedPages: latestSelection,
    lastPrint,
    redactionHintShown,
  };
  const flows = documentFlows(ctx);
  const assembly = assemblyFlows(ctx);
  const pageActions = pageActionFlows(ctx);
  const redaction = redactionFlows(ctx);

  const find = () => {
    setSidebarMode('search');
    panels.showSidebar();
    setSearchFocusRequest((n) => n + 1);
  };
  const showThumbnails = () => {
    setSidebarMode('pages');
    panels.showSidebar();
  };
  const showAssistant = () => {
    panels.showInspector();
    setInspectorTab('assistant');
  };
  const cycleTabs = (step: 1 | -1) => {
    const tabs = docs.tabList();
    const shown = comparisons.entries.findIndex((c) => c.id === comparisons.shownId);
    const current = shown >= 0 ? tabs.length + shown : tabs.findIndex((t) => t.active);
    const next = cycledTab(tabs.length + comparisons.entries.length, current, step);
    if (next === null) return;
    if (next < tabs.length) void flows.activate(tabs[next].id);
    else comparisons.show(comparisons.entries[next - tabs.length].id);
  };

  const actions: RootActions = {
    openDialog: () => void flows.openDialog(),
    openScan: () => notify(NOT_YET_BUILT.scan, 'error'),
    openMerge: () => setMergeOpen(true),
    save: () => void flows.save(),
    saveAs: () => void flows.saveAs(),
    exportMarkdown: () => void flows.exportMarkdown(),
    protect: flows.protect,
    unprotect: () => void flows.unprotect(),
    print: flows.print,
    close: () => {
      const current = docs.view();
      if (comparisons.shownId !== null) comparisons.close(comparisons.shownId);
      else if (current) void flows.close(current.id);
    },
    undo: () => void flows.undo(),
    find,
    toggleSidebar: panels.toggleSidebar,
    toggleInspector: panels.toggleInspector,
    showAssistant,
    zoomIn: () => setZoom(zoomInFrom(zoom, effectiveZoom)),
    zoomOut: () => setZoom(zoomOutFrom(zoom, effectiveZoom)),
    setZoom,
    setTheme: chooseTheme,
    prevPage: () => nav.goToPage((docs.view()?.page ?? 0) - 1),
    nextPage: () => nav.goToPage((docs.view()?.page ?? 0) + 1),
    focusPageField,
    rotateCurrent: (delta) => void pageActions.rotateCurrent(delta),
    deletePages: () => void pageActions.deletePages(),
    insertBlank: () => void pageActions.insertBlankAfter(),
    insertFile: () => void pageActions.insertFilesAfter(),
    extractPages: () => void pageActions.extractPages(),
    openSplit: () => {
      if (docs.view()) setSplitOpen(true);
    },
    toggleRedaction: () => {
      if (docs.view()) setRedactMode((on) => !on);
    },
    enhance: () => void flows.enhance(),
    restore: () => void flows.restore(),
    openCompareSetup: () => {
      if (!docs.busy) comparisons.openSetup();
    },
    cycleTabs,
    openSettings: () => notify(NOT_YET_BUILT.settings, 'error'),
    endEditing,
    compareSync: comparisons.toggleSync,
    compareNextChange: comparisons.nextChange,
    comparePrevChange: comparisons.prevChange,
  };

  const automation: AutomationHandle = {
    openPath: flows.open,
    search: (query) => search.setQuery(query, true),
    startCompare: comparisons.start,
    focusAssistant: showAssistant,
    aiPrepare: async () => null,
    aiSend: async () => {
      throw NOT_YET_BUILT.assistant;
    },
    settings: actions.openSettings,
  };

  const mergeInitial: MergeSource[] = view ? [{ kind: 'document', id: view.id }] : [];

  return {
    notices,
    editing,
    docs,
    view,
    sizes,
    sizesLoadedFor,
    nav,
    search,
    panels,
    theme,
    comparisons,
    selectedPages,
    setSelectedPages,
    zoom,
    setZoom,
    effectiveZoom,
    setEffectiveZoom,
    sidebarMode,
    setSidebarMode,
    inspectorTab,
    setInspectorTab,
    passwordRequest,
    setPasswordRequest,
    mergeOpen,
    setMergeOpen,
    mergeInitial,
    splitOpen,
    setSplitOpen,
    redactMode,
    setRedactMode,
    recognition,
    setRecognition,
    faces,
    setFaces,
    build,
    setBuild,
    update,
    setUpdate,
    searchInput,
    flows,
    assembly,
    pageActions,
    redaction,
    actions,
    table: actionTable(actions),
    automation,
    showThumbnails,
  };
}

export type Application = ReturnType<typeof useApplication>;
