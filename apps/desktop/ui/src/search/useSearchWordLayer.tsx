import { useCallback, useMemo } from 'react';
import type { SearchHit, SearchResult } from '../commands';
import type { WordLayerSlot } from '../pages/PageSlot';
import { WordLayer } from '../pages/WordLayer';
import type { CitedPlace } from '../state/assistant';

/** The word ids of the hits by page, the pages in the order of their first hit. */
function hitWordsByPage(hits: readonly SearchHit[]): Map<number, Set<number>> {
  const pages = new Map<number, Set<number>>();
  for (const hit of hits) {
    const ids = pages.get(hit.page) ?? new Set<number>();
    hit.wordIds.forEach((id) => ids.add(id));
    pages.set(hit.page, ids);
  }
  return pages;
}

/** The search hits' words by page, with the words of the assistant's last citation added. */
function markedWords(hits: SearchResult['hits'], cited: CitedPlace | null): Map<number, Set<number>> {
  const byPage = hitWordsByPage(hits);
  if (cited && cited.ids.length > 0) {
    byPage.set(cited.page, new Set([...(byPage.get(cited.page) ?? []), ...cited.ids]));
  }
  return byPage;
}

/**
 * The word layer of the page view's slots, marking every search hit, the current one and the
 * words the assistant's last followed citation points to. The function changes only when these
 * do, so page slots are not redrawn for other changes of the root.
 */
export function useSearchWordLayer(
  result: SearchResult | null,
  index: number,
  cited: CitedPlace | null = null,
): (slot: WordLayerSlot) => JSX.Element {
  const hits = result?.hits;
  const byPage = useMemo(() => markedWords(hits ?? [], cited), [hits, cited]);
  const current = hits?.[index];
  const activePage = current?.page ?? null;
  const activeWord = current?.wordId ?? null;
  return useCallback(
    (slot: WordLayerSlot) => (
      <WordLayer
        slot={slot}
        highlighted={byPage.get(slot.page)}
        activeWordId={slot.page === activePage ? activeWord : null}
      />
    ),
    [byPage, activePage, activeWord],
  );
}
