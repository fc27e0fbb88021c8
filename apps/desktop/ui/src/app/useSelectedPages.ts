import { useEffect, useRef, useState } from 'react';
import type { DocumentView } from '../commands';

/**
 * The selected pages of the active document: the current page alone whenever the document or
 * its page layout changes (nothing without a document), and whenever the current page changes
 * while at most one page is selected; a selection of several pages survives page changes.
 */
export function useSelectedPages(view: DocumentView | null): [number[], (pages: number[]) => void, () => number[]] {
  const [selected, setSelected] = useState<number[]>(view ? [view.page] : []);
  const latest = useRef(selected);
  latest.current = selected;

  const id = view?.id;
  const layout = view?.layout;
  const page = view?.page;
  useEffect(() => {
    const next = page === undefined ? [] : [page];
    latest.current = next;
    setSelected(next);
    // Only a new document or layout resets the selection here; page changes follow below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, layout]);
  useEffect(() => {
    if (page === undefined || latest.current.length > 1) return;
    latest.current = [page];
    setSelected([page]);
  }, [page]);

  const select = (pages: number[]) => {
    latest.current = pages;
    setSelected(pages);
  };
  return [selected, select, () => latest.current];
}
