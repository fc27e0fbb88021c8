/**
 * The comparisons of the root: their records in order of start, the one shown in place of the
 * page view, the comparison dialog and its options, which live as long as the page. The tab
 * strip's and the toolbar's view of each comparison (`entries`) follows its record.
 */
import type { CompareOptions, CompareResult, CompareStatus, PageSize } from '../commands';
import { toolbarOf, type CompareEntry, type CompareFilters, type CompareTab, type CompareToolbarState, type Side } from './compareTab';
import { defineStore, type Store } from './store';

export interface ComparisonsState {
  tabs: CompareTab[];
  /** One entry per record, in the same order. */
  entries: CompareEntry[];
  /** The comparison shown in place of the page view, or null. */
  shownId: number | null;
  setupOpen: boolean;
  options: CompareOptions;
}

export type ComparisonsAction =
  /** A comparison started: its record is added and shown. */
  | { type: 'started'; job: CompareStatus }
  | { type: 'progressed'; job: CompareStatus }
  | { type: 'reported'; id: number; report: CompareResult; texts: CompareTab['texts'] }
  | { type: 'sizesLoaded'; id: number; side: Side; sizes: PageSize[] }
  /** Selects a change of the shown comparison (or none) and asks to bring it into view. */
  | { type: 'changeSelected'; change: number | null }
  | { type: 'filtered'; filters: Partial<CompareFilters> }
  | { type: 'syncToggled' }
  | { type: 'shown'; id: number }
  /** The document tabs are shown again. */
  | { type: 'hidden' }
  | { type: 'closed'; id: number }
  | { type: 'setupOpened' }
  | { type: 'setupClosed' }
  | { type: 'optionsSet'; options: CompareOptions };

export type ComparisonsStore = Store<ComparisonsState, ComparisonsAction>;

export const NO_OPTIONS: CompareOptions = { ignoreCase: false, ignorePunct: false };

export function newCompareTab(job: CompareStatus): CompareTab {
  return {
    job,
    report: null,
    texts: { a: null, b: null },
    sizes: { a: [], b: [] },
    selected: null,
    jumpSeq: 0,
    sync: true,
    showMinor: true,
    showDoubtful: false,
    kinds: null,
  };
}

const entryCache = new WeakMap<CompareTab, CompareEntry>();

/** The entry of a record, made once per record object, so unchanged records keep their entries. */
function entryOf(tab: CompareTab): CompareEntry {
  let entry = entryCache.get(tab);
  if (!entry) {
    const { a, b, id } = tab.job;
    entry = { id, label: `${a.name} ↔ ${b.name}`, title: `Сравнение: ${a.path} ↔ ${b.path}`, toolbar: toolbarOf(tab) };
    entryCache.set(tab, entry);
  }
  return entry;
}

const withTabs = (state: ComparisonsState, tabs: CompareTab[]): ComparisonsState => ({
  ...state,
  tabs,
  entries: tabs.map(entryOf),
});

/** Changes the record of `id`; the state stays as it is when there is none. */
function changeTab(state: ComparisonsState, id: number | null, change: (tab: CompareTab) => CompareTab): ComparisonsState {
  const at = state.tabs.findIndex((t) => t.job.id === id);
  if (at < 0) return state;
  const tabs = [...state.tabs];
  tabs[at] = change(tabs[at]);
  return withTabs(state, tabs);
}

export function comparisonsReducer(state: ComparisonsState, action: ComparisonsAction): ComparisonsState {
  switch (action.type) {
    case 'started':
      return { ...withTabs(state, [...state.tabs, newCompareTab(action.job)]), shownId: action.job.id };
    case 'progressed':
      return changeTab(state, action.job.id, (tab) => ({ ...tab, job: action.job }));
    case 'reported':
      return changeTab(state, action.id, (tab) => ({ ...tab, report: action.report, texts: action.texts }));
    case 'sizesLoaded':
      return changeTab(state, action.id, (tab) => ({ ...tab, sizes: { ...tab.sizes, [action.side]: action.sizes } }));
    case 'changeSelected':
      return changeTab(state, state.shownId, (tab) => ({ ...tab, selected: action.change, jumpSeq: tab.jumpSeq + 1 }));
    case 'filtered':
      return changeTab(state, state.shownId, (tab) => ({ ...tab, ...action.filters }));
    case 'syncToggled':
      return changeTab(state, state.shownId, (tab) => ({ ...tab, sync: !tab.sync }));
    case 'shown':
      return state.tabs.some((t) => t.job.id === action.id) ? { ...state, shownId: action.id } : state;
    case 'hidden':
      return state.shownId === null ? state : { ...state, shownId: null };
    case 'closed':
      if (!state.tabs.some((t) => t.job.id === action.id)) return state;
      return {
        ...withTabs(
          state,
          state.tabs.filter((t) => t.job.id !== action.id),
        ),
        shownId: state.shownId === action.id ? null : state.shownId,
      };
    case 'setupOpened':
      return { ...state, setupOpen: true };
    case 'setupClosed':
      return state.setupOpen ? { ...state, setupOpen: false } : state;
    case 'optionsSet':
      return { ...state, options: action.options };
  }
}

/** The record of the comparison shown, or null while none is. */
export function shownTab(state: ComparisonsState): CompareTab | null {
  return state.tabs.find((t) => t.job.id === state.shownId) ?? null;
}

/** The toolbar's state of the comparison shown, or null while none is. */
export function shownToolbar(state: ComparisonsState): CompareToolbarState | null {
  return state.entries.find((e) => e.id === state.shownId)?.toolbar ?? null;
}

export function tabById(state: ComparisonsState, id: number): CompareTab | null {
  return state.tabs.find((t) => t.job.id === id) ?? null;
}

export const comparisonsStore = defineStore('comparisons', comparisonsReducer, () => ({
  tabs: [],
  entries: [],
  shownId: null,
  setupOpen: false,
  options: NO_OPTIONS,
}));
