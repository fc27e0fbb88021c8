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
   * tab list is reloaded; a failure becomes an error notice with the command's text. Word
   * editing ends either way. Answers the view, or null when the command failed or left no
   * document. `page` names the one page a command changes, when it changes no other, so that
   * only that page's picture is fetched again. `shownFirst`, when given, is awaited between the
   * answer and the new view: what must reach the screen before the rest of the window changes.
   */
  function run(
    command: DocumentCommand,
    page: number | null = null,
    shownFirst?: (view: DocumentView | null) => Promise<void>,
  ): Promise<DocumentView | null> {
    return withBusy(async () => {
      try {
        const view = await command();
        if (shownFirst) await shownFirst(view);
        documents.dispatch({ type: 'viewReplaced', view, page });
        editing.dispatch({ type: 'ended' });
        void reloadTabs();
        return view;
      } catch (failure) {
        notify(notices, errorText(failure), 'error');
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
