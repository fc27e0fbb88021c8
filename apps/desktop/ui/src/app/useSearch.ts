import { useCallback, useRef, useState } from 'react';
import { commands, errorText, type SearchHit, type SearchResult } from '../commands';
import type { NoticeKind } from './notices';

export interface SearchState {
  /** The query as typed. */
  query: string;
  result: SearchResult | null;
  /** The current hit, 0 when there is none. */
  index: number;
}

export interface Search extends SearchState {
  /** Stores the query and searches for it; with `jump` goes to the first hit. */
  setQuery: (text: string, jump?: boolean) => Promise<void>;
  /** Goes to hit `i`, wrapping around past either end. */
  goToHit: (i: number) => void;
  /** Goes `delta` hits on from the current one. */
  step: (delta: number) => void;
  /** Empty query, no result, index 0. */
  clear: () => void;
  /** Searches the current query again without jumping, when there is one. */
  repeat: () => void;
  /** Reads the latest state, for handlers registered once. */
  latest: () => SearchState;
}

const EMPTY: SearchState = { query: '', result: null, index: 0 };

/**
 * The search of the active document, held by the root. Every change of the query sends a
 * search; an answer to a query older than the newest one sent, or sent before the search was
 * cleared, is dropped.
 */
export function useSearch(
  showHit: (hit: SearchHit) => void,
  notify: (text: string, kind?: NoticeKind) => void,
): Search {
  const [state, setState] = useState<SearchState>(EMPTY);
  const latest = useRef(state);
  const request = useRef(0);
  const show = useRef(showHit);
  show.current = showHit;

  const change = useCallback((next: SearchState) => {
    latest.current = next;
    setState(next);
  }, []);

  const goTo = useCallback(
    (result: SearchResult, index: number) => {
      change({ ...latest.current, result, index });
      const hit = result.hits[index];
      if (hit) show.current(hit);
    },
    [change],
  );

  const setQuery = useCallback(
    async (text: string, jump = true) => {
      const sent = ++request.current;
      change({ ...latest.current, query: text });
      if (text.trim() === '') {
        change({ query: text, result: null, index: 0 });
        return;
      }
      try {
        const result = await commands.search(text);
        if (sent !== request.current) return;
        if (jump) {
          goTo(result, 0);
        } else {
          const index = Math.min(latest.current.index, Math.max(0, result.hits.length - 1));
          change({ ...latest.current, result, index });
        }
      } catch (failure) {
        if (sent === request.current) notify(errorText(failure), 'error');
      }
    },
    [change, goTo, notify],
  );

  const goToHit = useCallback(
    (i: number) => {
      const { result } = latest.current;
      if (!result || result.hits.length === 0) return;
      const count = result.hits.length;
      goTo(result, ((i % count) + count) % count);
    },
    [goTo],
  );

  const clear = useCallback(() => {
    request.current += 1;
    change(EMPTY);
  }, [change]);

  return {
    ...state,
    setQuery,
    goToHit,
    step: useCallback((delta: number) => goToHit(latest.current.index + delta), [goToHit]),
    clear,
    repeat: useCallback(() => {
      if (latest.current.query.trim() !== '') void setQuery(latest.current.query, false);
    }, [setQuery]),
    latest: useCallback(() => latest.current, []),
  };
}
