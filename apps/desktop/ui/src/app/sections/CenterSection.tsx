import { memo, useEffect } from 'react';
import type { PageSize } from '../../commands';
import type { ComparisonFlows } from '../../compare/comparisonFlows';
import { CompareView } from '../../compare/CompareView';
import { PageView } from '../../pages/PageView';
import type { NavigationFlows } from '../navigationFlows';
import { INFO_NOTICE_MS } from '../notices';
import { NoticeStrip } from '../NoticeStrip';
import { comparisonsStore, documentsStore, layoutStore, noticesStore, searchStore, viewStore } from '../stores';
import { shownTab } from '../stores/comparisons';
import { isBusy } from '../stores/documents';
import { sameLayout } from '../stores/view';
import { useSearchWordLayer } from '../useSearchWordLayer';
import { rasterVersion, wordVersion } from '../versions';

const NO_SIZES: readonly PageSize[] = [];

export interface CenterSectionProps {
  navigation: Pick<NavigationFlows, 'scrolled' | 'currentPageSeen'>;
  comparisons: Pick<ComparisonFlows, 'select' | 'swap' | 'closeShown'>;
  openDialog: () => void;
  openScan: () => void;
}

/** The page view of the active document with the search hits marked. */
const DocumentPages = memo(function DocumentPages({ navigation, openDialog, openScan }: CenterSectionProps) {
  const doc = documentsStore.useSelect((s) => s.activeView);
  const busy = documentsStore.useSelect(isBusy);
  const zoom = viewStore.useSelect((s) => s.zoom);
  const sizes = viewStore.useSelect((s) => s.sizes);
  const sizesFor = viewStore.useSelect((s) => s.sizesFor);
  const scrollRequest = viewStore.useSelect((s) => s.scrollRequest);
  const redactMode = viewStore.useSelect((s) => s.redactMode);
  const result = searchStore.useSelect((s) => s.result);
  const index = searchStore.useSelect((s) => s.index);
  const view = viewStore.useStore();
  const wordLayer = useSearchWordLayer(result, index);

  // Sizes and scroll requests apply only to the document, and the layout, they were made for.
  const sizesMatch = doc !== null && sizesFor?.id === doc.id;
  return (
    <PageView
      doc={doc}
      sizes={sizesMatch ? sizes : NO_SIZES}
      version={wordVersion(doc)}
      rasterVersion={rasterVersion(doc)}
      busy={busy}
      zoom={zoom}
      onZoom={(next) => view.dispatch({ type: 'zoomSet', zoom: next })}
      onEffectiveZoom={(percent) => view.dispatch({ type: 'effectiveZoomSeen', percent })}
      scrollTo={sameLayout(sizesFor, doc) ? scrollRequest : null}
      onScrolled={navigation.scrolled}
      onCurrentPage={navigation.currentPageSeen}
      redactMode={redactMode}
      wordLayer={wordLayer}
      onOpen={openDialog}
      onScan={openScan}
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

/** The notices: every change of the list gives each information notice a fresh 2500 ms. */
function Notices() {
  const items = noticesStore.useSelect((s) => s.items);
  const notices = noticesStore.useStore();
  useEffect(() => {
    const timers = items
      .filter((n) => n.kind === 'info')
      .map((n) => setTimeout(() => notices.dispatch({ type: 'closed', id: n.id }), INFO_NOTICE_MS));
    return () => timers.forEach(clearTimeout);
  }, [items, notices]);
  return <NoticeStrip items={items} onClose={(id) => notices.dispatch({ type: 'closed', id })} />;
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
