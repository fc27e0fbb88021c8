/**
 * Word ids are positions in the current page's word list, so every word command is sent right
 * after a set_page of its words' page. While such a pair is under way, the set_page calls of
 * scrolling wait, and only the last of them is sent once the last pair has ended; otherwise a
 * scroll could move the program's current page between the two.
 */
import { commands } from '../commands';
import type { ViewStore } from './view';

/** Sends the page that scrolling made current, or keeps it until the word commands have ended. */
export function sendScrolledPage(view: ViewStore, page: number): void {
  if (view.getState().wordPagePairs > 0) view.dispatch({ type: 'scrollPageWaits', page });
  else commands.setPage(page).catch(() => undefined);
}

/**
 * Makes `page` current (its failure ignored) and runs the word command after it, with the set_page
 * calls of scrolling held back until the command has answered. Without a page only the command runs.
 */
export async function withWordPage<T>(view: ViewStore, page: number | null, command: () => Promise<T>): Promise<T> {
  if (page === null) return command();
  view.dispatch({ type: 'wordPagePairStarted' });
  try {
    await commands.setPage(page).catch(() => undefined);
    return await command();
  } finally {
    const waiting = view.getState().scrollPageWaiting;
    view.dispatch({ type: 'wordPagePairEnded' });
    if (waiting !== null && view.getState().wordPagePairs === 0) commands.setPage(waiting).catch(() => undefined);
  }
}
