import { useCallback, useRef, useState } from 'react';
import { commands, errorText, type DocumentTab, type DocumentView } from '../commands';
import type { NoticeKind } from './notices';

/** A command that answers the active document's new view, or null when no document is left. */
export type DocumentCommand = () => Promise<DocumentView | null>;

export interface DocumentStore {
  /** The view of the active tab as last rendered. */
  activeView: DocumentView | null;
  tabs: DocumentTab[];
  busy: boolean;
  /** The last status text, shown by the inspector. */
  lastAction: string | null;
  /** The latest view and tab list, also between renders: for flows that await and for handlers registered once. */
  view: () => DocumentView | null;
  tabList: () => DocumentTab[];
  setView: (view: DocumentView | null) => void;
  /** Makes `page` the current page of the active view locally; nothing else changes. */
  setViewPage: (page: number) => void;
  /** Replaces the active view with a refreshed one, keeping the current page when it is the same document. */
  takeRefreshed: (view: DocumentView) => void;
  reloadTabs: () => Promise<void>;
  /**
   * The document runner: runs the command while busy; on success the answered view becomes
   * the active view and the tab list is reloaded; a failure becomes an error notice with the
   * command's text. Word editing ends either way. Answers the view, or null when the command
   * failed or left no document.
   */
  run: (command: DocumentCommand) => Promise<DocumentView | null>;
  /** Marks the interface busy while `work` runs, for the flows that call their commands directly. */
  withBusy: <T>(work: () => Promise<T>) => Promise<T>;
  /** Sets the last status text and shows it as an information notice. */
  reportStatus: (text: string) => void;
  clearLastAction: () => void;
}

/**
 * The active document, the tab list and the busy flag of the root, with the document runner
 * through which every command that answers a view goes. Busy counts the running commands, so
 * that it stays on until the last of overlapping commands has ended.
 */
export function useDocuments(
  notify: (text: string, kind?: NoticeKind) => void,
  endEditing: () => void,
): DocumentStore {
  const [activeView, setActiveView] = useState<DocumentView | null>(null);
  const [tabs, setTabs] = useState<DocumentTab[]>([]);
  const [running, setRunning] = useState(0);
  const [lastAction, setLastAction] = useState<string | null>(null);
  const viewRef = useRef(activeView);
  const tabsRef = useRef(tabs);
  const tabsRequest = useRef(0);

  const setView = useCallback((view: DocumentView | null) => {
    viewRef.current = view;
    setActiveView(view);
  }, []);

  const setViewPage = useCallback(
    (page: number) => {
      const view = viewRef.current;
      if (view && view.page !== page) setView({ ...view, page });
    },
    [setView],
  );

  const takeRefreshed = useCallback(
    (view: DocumentView) => {
      const current = viewRef.current;
      setView(current && current.id === view.id ? { ...view, page: current.page } : view);
    },
    [setView],
  );

  const reloadTabs = useCallback(async () => {
    const request = ++tabsRequest.current;
    try {
      const list = await commands.tabs();
      if (request !== tabsRequest.current) return;
      tabsRef.current = list;
      setTabs(list);
    } catch {
      // The old list stays.
    }
  }, []);

  const withBusy = useCallback(async <T>(work: () => Promise<T>): Promise<T> => {
    setRunning((n) => n + 1);
    try {
      return await work();
    } finally {
      setRunning((n) => n - 1);
    }
  }, []);

  const run = useCallback(
    (command: DocumentCommand) =>
      withBusy(async () => {
        try {
          const view = await command();
          setView(view);
          endEditing();
          void reloadTabs();
          return view;
        } catch (failure) {
          notify(errorText(failure), 'error');
          endEditing();
          return null;
        }
      }),
    [withBusy, setView, endEditing, reloadTabs, notify],
  );

  const reportStatus = useCallback(
    (text: string) => {
      setLastAction(text);
      notify(text);
    },
    [notify],
  );

  return {
    activeView,
    tabs,
    busy: running > 0,
    lastAction,
    view: useCallback(() => viewRef.current, []),
    tabList: useCallback(() => tabsRef.current, []),
    setView,
    setViewPage,
    takeRefreshed,
    reloadTabs,
    run,
    withBusy,
    reportStatus,
    clearLastAction: useCallback(() => setLastAction(null), []),
  };
}
