import { useCallback, useMemo } from 'react';
import type { SearchResult } from '../commands';
import type { WordLayerSlot } from '../pages/PageSlot';
import { WordLayer } from '../pages/WordLayer';
import { hitWordsByPage } from './redactionFlows';

/**
 * The word layer of the page view's slots, marking every search hit and the current one. The
 * function changes only when the hits or the current hit do, so page slots are not redrawn for
 * other changes of the root.
 */
export function useSearchWordLayer(result: SearchResult | null, index: number): (slot: WordLayerSlot) => JSX.Element {
  const hits = result?.hits;
  const byPage = useMemo(() => hitWordsByPage(hits ?? []), [hits]);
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
