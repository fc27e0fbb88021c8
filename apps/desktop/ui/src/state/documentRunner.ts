/**
 * The document runner, through which every command that answers the active document's view
 * goes, and the busy mark of the flows that call their commands directly.
 */
import { commands, errorText, type DocumentView } from '../commands';
import type { Stores } from './';
import { notify } from './notices';

/** A command that answers the active document's new view, or null when no document is left. */
export type DocumentCommand = () => Promise<DocumentView | null>;

export type RunnerStores = Pick<Stores, 'documents' | 'editing' | 'notices'>;

export interface RunOptions {
  /** Awaited between the answer and the new view: what must reach the screen before the rest of the window changes. */
  shownFirst?: (view: DocumentView | null) => Promise<void>;
  /** Word editing goes on after a success: the caller names the word edited next. */
  keepEditing?: boolean;
}

export function documentRunner({ documents, editing, notices }: RunnerStores) {
  /** Reloads the tab list; a failure keeps the old list, an answer to an older request is dropped. */
  async function reloadTabs(): Promise<void> {
    documents.dispatch({ type: 'tabsRequested' });
    const request = documents.getState().tabsRequest;
    try {
      documents.dispatch({ type: 'tabsLoaded', request, tabs: await commands.tabs() });
    } catch {
      // The old list stays.
    }
  }

  /**
   * Marks the interface busy while `work` runs. Busy counts the running work, so that it stays
   * on until the last of overlapping commands has ended.
   */
  async function withBusy<T>(work: () => Promise<T>): Promise<T> {
    documents.dispatch({ type: 'workStarted' });
    try {
      return await work();
    } finally {
      documents.dispatch({ type: 'workEnded' });
    }
  }

  /**
   * Runs the command while busy; on success the answered view becomes the active view and the
   * tab list is reloaded; a failure becomes an error notice with the command's text, which goes
   * with the tab shown when the command started. Word editing ends either way, unless the
   * options keep it on a success. Answers the view, or null when the command failed or left no
   * document. `page` names the one page a command changes, when it changes no other, so that
   * only that page's picture is fetched again.
   */
  function run(command: DocumentCommand, page: number | null = null, options: RunOptions = {}): Promise<DocumentView | null> {
    const owner = notices.getState().shown;
    return withBusy(async () => {
      try {
        const view = await command();
        if (options.shownFirst) await options.shownFirst(view);
        documents.dispatch({ type: 'viewReplaced', view, page });
        if (!options.keepEditing) editing.dispatch({ type: 'ended' });
        void reloadTabs();
        return view;
      } catch (failure) {
        notify(notices, errorText(failure), 'error', owner);
        editing.dispatch({ type: 'ended' });
        return null;
      }
    });
  }

  /** Sets the last status text and shows it as an information notice. */
  function reportStatus(text: string): void {
    documents.dispatch({ type: 'statusReported', text });
    notify(notices, text);
  }

  return { run, withBusy, reloadTabs, reportStatus };
}

export type DocumentRunner = ReturnType<typeof documentRunner>;
