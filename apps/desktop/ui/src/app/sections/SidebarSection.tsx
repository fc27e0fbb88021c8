import { memo, useEffect, useMemo, useRef } from 'react';
import { ChangeList } from '../../compare/ChangeList';
import type { ComparisonFlows } from '../../compare/comparisonFlows';
import { Sidebar } from '../../panels/Sidebar';
import { SearchPanel } from '../../search/SearchPanel';
import type { NavigationFlows } from '../../state/navigationFlows';
import type { PageActions } from '../../documents/pageActionFlows';
import type { RedactionFlows } from '../../redaction/redactionFlows';
import type { SearchFlows } from '../../search/searchFlows';
import { comparisonsStore, documentsStore, layoutStore, searchStore, viewStore } from '../../state';
import { listedOf } from '../../state/compareTab';
import { shownTab } from '../../state/comparisons';

export interface SidebarSectionProps {
  navigation: Pick<NavigationFlows, 'goToPage'>;
  pages: PageActions;
  search: SearchFlows;
  redaction: Pick<RedactionFlows, 'redactSearchHits'>;
  openSplit: () => void;
  comparisons: Pick<ComparisonFlows, 'select' | 'setFilters'>;
}

/** The changes of the comparison shown, or null while none is. */
function useChangeList(comparisons: SidebarSectionProps['comparisons']) {
  const tab = comparisonsStore.useSelect(shownTab);
  const listed = useMemo(() => (tab ? listedOf(tab) : []), [tab]);
  if (!tab) return null;
  return <ChangeList tab={tab} listed={listed} onSelect={comparisons.select} onFilters={comparisons.setFilters} />;
}

/**
 * The sidebar over the active document, its page selection and the search. A find request
 * focuses the search field once the render it causes has mounted the field.
 */
export const SidebarSection = memo(function SidebarSection(props: SidebarSectionProps) {
  const doc = documentsStore.useSelect((s) => s.activeView);
  const pictures = documentsStore.useSelect((s) => s.pictures);
  const mode = layoutStore.useSelect((s) => s.sidebarMode);
  const selected = viewStore.useSelect((s) => s.selectedPages);
  const pictureShownOf = viewStore.useSelect((s) => s.pictureShownOf);
  const query = searchStore.useSelect((s) => s.query);
  const result = searchStore.useSelect((s) => s.result);
  const index = searchStore.useSelect((s) => s.index);
  const focusPending = searchStore.useSelect((s) => s.focusPending);
  const changeList = useChangeList(props.comparisons);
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
      pictureShown={doc !== null && pictureShownOf === doc.id}
      mode={mode}
      onMode={(next) => layout.dispatch({ type: 'sidebarModeSet', mode: next })}
      versions={pictures}
      selected={selected}
      onSelect={(pages) => view.dispatch({ type: 'pagesSelected', pages })}
      onGo={props.navigation.goToPage}
      pageActions={props.pages}
      openSplit={props.openSplit}
      searchPanel={
        <SearchPanel
          doc={doc}
          search={{ query, result, index }}
          requests={props.search}
          inputRef={input}
          onRedactHits={() => void props.redaction.redactSearchHits()}
        />
      }
      changeList={changeList}
    />
  );
});
