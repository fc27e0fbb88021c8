import { useCallback, useEffect, useRef, useState } from 'react';
import { commands, type DocumentView, type PageSize } from '../commands';

/** Identifies the page layout that a list of sizes belongs to. */
export interface LayoutKey {
  id: number;
  layout: number;
}

/**
 * The page sizes of the active document, loaded again whenever its id, page count or layout
 * changes; an empty list without a document or when loading fails. `onArrive` hears every
 * list that arrives with the layout it belongs to; answers to older requests are dropped.
 */
export function usePageSizes(
  view: DocumentView | null,
  onArrive: (key: LayoutKey) => void,
): {
  sizes: PageSize[];
  /** The layout that `sizes` belongs to, or null. */
  loadedFor: LayoutKey | null;
  /** The same, read between renders. */
  sizesFor: () => LayoutKey | null;
} {
  const [loaded, setLoaded] = useState<{ sizes: PageSize[]; key: LayoutKey | null }>({ sizes: [], key: null });
  const loadedFor = useRef<LayoutKey | null>(null);
  const arrive = useRef(onArrive);
  arrive.current = onArrive;

  const id = view?.id;
  const pageCount = view?.pageCount;
  const layout = view?.layout;
  useEffect(() => {
    if (id === undefined || layout === undefined) {
      loadedFor.current = null;
      setLoaded({ sizes: [], key: null });
      return;
    }
    let wanted = true;
    const key = { id, layout };
    commands
      .pageSizes()
      .catch(() => [] as PageSize[])
      .then((list) => {
        if (!wanted) return;
        loadedFor.current = key;
        setLoaded({ sizes: list, key });
        arrive.current(key);
      });
    return () => {
      wanted = false;
    };
  }, [id, pageCount, layout]);

  const sizesFor = useCallback(() => loadedFor.current, []);
  return { sizes: loaded.sizes, loadedFor: loaded.key, sizesFor };
}
