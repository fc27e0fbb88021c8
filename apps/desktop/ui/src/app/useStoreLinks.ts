import { useEffect } from 'react';
import { commands, type DocumentView, type PageSize } from '../commands';
import { keepPanelsStored, keepThemeApplied } from '../state/layoutKeeping';
import type { NavigationFlows } from '../state/navigationFlows';
import { followActiveView, followShownTab, followWordFocus, type Stores } from '../state';

/**
 * What ties the stores to one another and to the window while the root lives: the selection,
 * redaction and word editing follow the active view, the inspector's tab follows the words in
 * hand, the notices follow the tab shown, the panel layout is stored, the theme is applied, and
 * the window's width is followed.
 */
export function useStoreLinks(stores: Stores): void {
  useEffect(() => {
    const { layout } = stores;
    const onResize = () => layout.dispatch({ type: 'windowResized', width: window.innerWidth });
    window.addEventListener('resize', onResize);
    const stops = [
      followActiveView(stores),
      followWordFocus(stores),
      followShownTab(stores),
      keepPanelsStored(layout),
      keepThemeApplied(layout),
    ];
    return () => {
      window.removeEventListener('resize', onResize);
      stops.forEach((stop) => stop());
    };
  }, [stores]);
}

/**
 * Loads the page sizes of the active document again whenever its id, page count or layout
 * changes; an empty list without a document or when loading fails. An answer for a view that is
 * no longer the active one is dropped.
 */
export function usePageSizes(stores: Pick<Stores, 'documents' | 'view'>, navigation: NavigationFlows): void {
  const { documents, view } = stores;
  useEffect(() => followPageSizes({ documents, view }, navigation), [documents, view, navigation]);
}

type SizesKey = { id: number; pageCount: number; layout: number } | null;

const sizesKeyOf = (active: DocumentView | null | undefined): SizesKey =>
  active ? { id: active.id, pageCount: active.pageCount, layout: active.layout } : null;

const sameSizesKey = (a: SizesKey, b: SizesKey) =>
  a === b || (a !== null && b !== null && a.id === b.id && a.pageCount === b.pageCount && a.layout === b.layout);

/**
 * The loading of `usePageSizes`, asked as the active view changes in the store rather than after
 * the page has drawn it, so that a newly opened document's sizes are on their way while its view
 * is drawn. Answers the function that stops following; an answer still on its way is dropped.
 */
function followPageSizes({ documents, view }: Pick<Stores, 'documents' | 'view'>, navigation: NavigationFlows): () => void {
  let key = sizesKeyOf(documents.getState().activeView);
  let wanted = { current: true };
  const load = () => {
    if (key === null) {
      view.dispatch({ type: 'sizesLoaded', key: null, sizes: [] });
      return;
    }
    const { id, layout } = key;
    const request = wanted;
    commands
      .pageSizes()
      .catch(() => [] as PageSize[])
      .then((sizes) => {
        if (request.current) navigation.sizesArrived({ id, layout }, sizes);
      });
  };
  load();
  const stop = documents.subscribe(() => {
    const next = sizesKeyOf(documents.getState().activeView);
    if (sameSizesKey(next, key)) return;
    key = next;
    wanted.current = false;
    wanted = { current: true };
    load();
  });
  return () => {
    stop();
    wanted.current = false;
  };
}
