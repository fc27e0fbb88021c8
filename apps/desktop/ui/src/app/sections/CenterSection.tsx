import { memo, useEffect, useMemo } from 'react';
import type { PageSize } from '../../commands';
import type { ComparisonFlows } from '../../compare/comparisonFlows';
import { CompareView } from '../../compare/CompareView';
import { PageView } from '../../pages/PageView';
import type { NavigationFlows } from '../../state/navigationFlows';
import type { PageActions } from '../../documents/pageActionFlows';
import type { RedactionFlows } from '../../redaction/redactionFlows';
import type { SearchFlows } from '../../search/searchFlows';
import type { WordEditingFlows } from '../../words/wordEditingFlows';
import { INFO_NOTICE_MS } from '../../base/notices';
import { NoticeStrip } from '../../widgets/NoticeStrip';
import { assistantStore, comparisonsStore, documentsStore, editingStore, layoutStore, noticesStore, searchStore, viewStore } from '../../state';
import { shownTab } from '../../state/comparisons';
import { shownNotices } from '../../state/notices';
import { isBusy } from '../../state/documents';
import { sameLayout } from '../../state/view';
import { useSearchWordLayer } from '../../search/useSearchWordLayer';
import { wordVersion } from '../../base/versions';

const NO_SIZES: readonly PageSize[] = [];

export interface CenterSectionProps {
  navigation: Pick<NavigationFlows, 'scrolled' | 'currentPageSeen'>;
  words: WordEditingFlows;
  redaction: Pick<RedactionFlows, 'redact'>;
  search: Pick<SearchFlows, 'setQuery'>;
  pages: Pick<PageActions, 'rotatePages'>;
  comparisons: Pick<ComparisonFlows, 'select' | 'swap' | 'closeShown'>;
  openDialog: () => void;
  openScan: () => void;
}

/** The page view of the active document with the search hits marked and its words editable. */
const DocumentPages = memo(function DocumentPages(props: CenterSectionProps) {
  const { navigation, words, redaction, search, pages, openDialog, openScan } = props;
  const doc = documentsStore.useSelect((s) => s.activeView);
  const pictures = documentsStore.useSelect((s) => s.pictures);
  const busy = documentsStore.useSelect(isBusy);
  const zoom = viewStore.useSelect((s) => s.zoom);
  const sizes = viewStore.useSelect((s) => s.sizes);
  const sizesFor = viewStore.useSelect((s) => s.sizesFor);
  const scrollRequest = viewStore.useSelect((s) => s.scrollRequest);
  const redactMode = viewStore.useSelect((s) => s.redactMode);
  const result = searchStore.useSelect((s) => s.result);
  const index = searchStore.useSelect((s) => s.index);
  const editing = editingStore.useSelect((s) => s.word);
  const editingPage = editingStore.useSelect((s) => s.page);
  const editingResumed = editingStore.useSelect((s) => s.resumed);
  const band = editingStore.useSelect((s) => s.band);
  const view = viewStore.useStore();
  const layout = layoutStore.useStore();
  const cited = assistantStore.useSelect((s) => s.cited);
  const wordLayer = useSearchWordLayer(result, index, cited);

  // Sizes and scroll requests apply only to the document, and the layout, they were made for.
  const sizesMatch = doc !== null && sizesFor?.id === doc.id;
  return (
    <PageView
      doc={doc}
      sizes={sizesMatch ? sizes : NO_SIZES}
      version={wordVersion(doc)}
      pictureVersions={pictures}
      busy={busy}
      zoom={zoom}
      onZoom={(next) => view.dispatch({ type: 'zoomSet', zoom: next })}
      onEffectiveZoom={(percent) => view.dispatch({ type: 'effectiveZoomSeen', percent })}
      scrollTo={sameLayout(sizesFor, doc) ? scrollRequest : null}
      onScrolled={navigation.scrolled}
      onCurrentPage={navigation.currentPageSeen}
      redactMode={redactMode}
      onRedactExit={() => view.dispatch({ type: 'redactionEnded' })}
      wordLayer={wordLayer}
      editing={editing}
      editingPage={editingPage}
      editingResumed={editingResumed}
      band={band}
      onBandDone={words.lineDone}
      onPick={words.pick}
      onSubmit={(word, text) => void words.submit(word, text)}
      onCancel={words.cancel}
      draftRef={words.links.draft}
      copyRef={words.links.copy}
      selectionRef={words.links.selection}
      onSelection={words.selectionCounted}
      onNotice={words.report}
      onDelete={(groups) => void words.deleteWords(groups)}
      onRedact={(page, areas) => void redaction.redact(page, areas)}
      onRotate={(page, degrees) => void pages.rotatePages([page], degrees)}
      onShowThumbs={() => layout.dispatch({ type: 'sidebarShown', mode: 'pages' })}
      onSearch={(text) => {
        layout.dispatch({ type: 'sidebarShown', mode: 'search' });
        void search.setQuery(text);
      }}
      onOpen={openDialog}
      onScan={openScan}
      onPictureShown={() => doc && view.dispatch({ type: 'pictureShown', id: doc.id })}
    />
  );
});

/** The comparison shown, in place of the page view. */
function ShownComparison({ comparisons }: Pick<CenterSectionProps, 'comparisons'>) {
  const tab = comparisonsStore.useSelect(shownTab);
  if (!tab) return null;
  return (
    <CompareView
      key={tab.job.id}
      tab={tab}
      onSelect={comparisons.select}
      onSwap={() => comparisons.swap(tab.job.id)}
      onClose={comparisons.closeShown}
    />
  );
}

/**
 * The notices of the program and of the tab shown: every change of the list gives each
 * information notice a fresh 2500 ms.
 */
function Notices() {
  const items = noticesStore.useSelect((s) => s.items);
  const shown = noticesStore.useSelect((s) => s.shown);
  const notices = noticesStore.useStore();
  useEffect(() => {
    const timers = items
      .filter((n) => n.kind === 'info')
      .map((n) => setTimeout(() => notices.dispatch({ type: 'closed', id: n.id }), INFO_NOTICE_MS));
    return () => timers.forEach(clearTimeout);
  }, [items, notices]);
  const listed = useMemo(() => shownNotices(items, shown), [items, shown]);
  return <NoticeStrip items={listed} onClose={(id) => notices.dispatch({ type: 'closed', id })} />;
}

/** The centre of the window: the page view or the comparison shown, and the notices. */
export const CenterSection = memo(function CenterSection(props: CenterSectionProps) {
  const dropHighlight = layoutStore.useSelect((s) => s.dropHighlight);
  const comparisonShown = comparisonsStore.useSelect((s) => s.shownId !== null);
  return (
    <div className={dropHighlight ? 'center drop-target' : 'center'}>
      {comparisonShown ? <ShownComparison comparisons={props.comparisons} /> : <DocumentPages {...props} />}
      <Notices />
    </div>
  );
});
