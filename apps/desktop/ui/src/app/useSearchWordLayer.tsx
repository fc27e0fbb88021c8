import { useCallback, useMemo } from 'react';
import type { WordLayerSlot } from '../pages/PageSlot';
import { WordLayer } from '../pages/WordLayer';
import { hitWordsByPage } from './redactionFlows';
import type { SearchState } from './useSearch';

/**
 * The word layer of the page view's slots, marking every search hit and the current one. The
 * function changes only when the hits or the current hit do, so page slots are not redrawn for
 * other changes of the root.
 */
export function useSearchWordLayer(search: SearchState): (slot: WordLayerSlot) => JSX.Element {
  const hits = search.result?.hits;
  const byPage = useMemo(() => hitWordsByPage(hits ?? []), [hits]);
  const current = hits?.[search.index];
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
