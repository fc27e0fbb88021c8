import { useEffect } from 'react';
import { commands, type PageSize } from '../commands';
import { keepPanelsStored, keepThemeApplied } from './layoutKeeping';
import type { NavigationFlows } from './navigationFlows';
import { followActiveView, followWordFocus, type Stores } from './stores';
import { useStoreSelect } from './stores/store';

/**
 * What ties the stores to one another and to the window while the root lives: the selection,
 * redaction and word editing follow the active view, the inspector's tab follows the words in
 * hand, the panel layout is stored, the theme is applied, and the window's width is followed.
 */
export function useStoreLinks(stores: Stores): void {
  useEffect(() => {
    const { layout } = stores;
    const onResize = () => layout.dispatch({ type: 'windowResized', width: window.innerWidth });
    window.addEventListener('resize', onResize);
    const stops = [followActiveView(stores), followWordFocus(stores), keepPanelsStored(layout), keepThemeApplied(layout)];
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
  const id = useStoreSelect(documents, (s) => s.activeView?.id);
  const pageCount = useStoreSelect(documents, (s) => s.activeView?.pageCount);
  const layout = useStoreSelect(documents, (s) => s.activeView?.layout);

  useEffect(() => {
    if (id === undefined || layout === undefined) {
      view.dispatch({ type: 'sizesLoaded', key: null, sizes: [] });
      return;
    }
    let wanted = true;
    commands
      .pageSizes()
      .catch(() => [] as PageSize[])
      .then((sizes) => {
        if (wanted) navigation.sizesArrived({ id, layout }, sizes);
      });
    return () => {
      wanted = false;
    };
  }, [id, pageCount, layout, view, navigation]);
}
