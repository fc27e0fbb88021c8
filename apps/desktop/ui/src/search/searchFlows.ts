/**
 * The search of the active document: every change of the query is sent at once; the store
 * keeps only the answer of the newest request (see `state/search.ts`).
 */
import { commands, errorText } from '../commands';
import { navigationFlows } from '../state/navigationFlows';
import type { Stores } from '../state';
import { notify } from '../state/notices';

export type SearchStores = Pick<Stores, 'search' | 'documents' | 'view' | 'notices'>;

export function searchFlows(stores: SearchStores) {
  const { search, notices } = stores;
  const navigation = navigationFlows(stores);

  /** Makes hit `index` of the stored result current and brings its word into view. */
  function showHit(index: number): void {
    const hit = search.getState().result?.hits[index];
    search.dispatch({ type: 'hitChosen', index });
    if (hit) navigation.showWord(hit.page, hit.wordId);
  }

  /**
   * Stores the query and searches for it; with `jump` goes to the first hit, without keeps the
   * current hit, held within the hits. A failure of the newest request keeps the previous
   * result and says why.
   */
  async function setQuery(text: string, jump = true): Promise<void> {
    search.dispatch({ type: 'querySent', query: text });
    if (text.trim() === '') return;
    const request = search.getState().request;
    try {
      const result = await commands.search(text);
      search.dispatch({ type: 'answered', request, result, jump });
      if (jump && search.getState().result === result) showHit(0);
    } catch (failure) {
      if (request === search.getState().request) notify(notices, errorText(failure), 'error');
    }
  }

  /** Goes to hit `i`, wrapping around past either end; nothing without hits. */
  function goToHit(i: number): void {
    const count = search.getState().result?.hits.length ?? 0;
    if (count > 0) showHit(((i % count) + count) % count);
  }

  return {
    setQuery,
    goToHit,
    /** Goes `delta` hits on from the current one. */
    step: (delta: number) => goToHit(search.getState().index + delta),
    clear: () => search.dispatch({ type: 'cleared' }),
    /** Searches the current query again without jumping, when there is one. */
    repeat: () => {
      const { query } = search.getState();
      if (query.trim() !== '') void setQuery(query, false);
    },
  };
}

export type SearchFlows = ReturnType<typeof searchFlows>;
