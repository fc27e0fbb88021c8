import { memo, useEffect, useRef } from 'react';
import { Sidebar } from '../../panels/Sidebar';
import type { NavigationFlows } from '../navigationFlows';
import type { PageActions } from '../pageActionFlows';
import type { RedactionFlows } from '../redactionFlows';
import type { SearchFlows } from '../searchFlows';
import { comparisonsStore, documentsStore, layoutStore, searchStore, viewStore } from '../stores';
import { rasterVersion } from '../versions';

export interface SidebarSectionProps {
  navigation: Pick<NavigationFlows, 'goToPage'>;
  pages: PageActions;
  search: SearchFlows;
  redaction: Pick<RedactionFlows, 'redactSearchHits'>;
  openSplit: () => void;
}

/**
 * The sidebar over the active document, its page selection and the search. A find request
 * focuses the search field once the render it causes has mounted the field.
 */
export const SidebarSection = memo(function SidebarSection(props: SidebarSectionProps) {
  const doc = documentsStore.useSelect((s) => s.activeView);
  const mode = layoutStore.useSelect((s) => s.sidebarMode);
  const selected = viewStore.useSelect((s) => s.selectedPages);
  const query = searchStore.useSelect((s) => s.query);
  const result = searchStore.useSelect((s) => s.result);
  const index = searchStore.useSelect((s) => s.index);
  const focusPending = searchStore.useSelect((s) => s.focusPending);
  const comparisonShown = comparisonsStore.useSelect((s) => s.shownId !== null);
  const layout = layoutStore.useStore();
  const view = viewStore.useStore();
  const search = searchStore.useStore();
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!focusPending) return;
    input.current?.focus();
    input.current?.select();
    search.dispatch({ type: 'focusTaken' });
  }, [focusPending, search]);

  return (
    <Sidebar
      doc={doc}
      mode={mode}
      onMode={(next) => layout.dispatch({ type: 'sidebarModeSet', mode: next })}
      version={rasterVersion(doc)}
      selected={selected}
      onSelect={(pages) => view.dispatch({ type: 'pagesSelected', pages })}
      onGo={props.navigation.goToPage}
      pageActions={props.pages}
      openSplit={props.openSplit}
      search={{ query, result, index }}
      searchRequests={props.search}
      inputRef={input}
      onRedactHits={() => void props.redaction.redactSearchHits()}
      comparisonShown={comparisonShown}
    />
  );
});
