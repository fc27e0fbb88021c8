import { useLayoutEffect, useMemo, useRef, type MutableRefObject, type ReactNode } from 'react';
import type { EditedBand } from '../base/editedBand';
import type { PictureVersions } from '../base/pictureVersions';
import type { ScrollRequest, ZoomSetting } from '../base/types';
import type { DocumentView, PageSize, PageWord } from '../commands';
import { Popover } from '../widgets/Popover';
import { EmptyState } from './EmptyState';
import { columnRest, layoutPages } from './layout';
import { PageSlot, type WordLayerSlot } from './PageSlot';
import { pictureAddress } from './pictureAddress';
import { drawnSpan } from './selection';
import type { PageViewHandle, WordInputs } from './types';
import { useAreaSize } from './useAreaSize';
import { useBandSlot } from './useBandSlot';
import { useFirstPicture } from './useFirstPicture';
import { useOwnerLinks } from './useOwnerLinks';
import { usePagePosition } from './usePagePosition';
import { usePageRenders } from './usePageRenders';
import { useScrollRequests } from './useScrollRequests';
import { useWordGestures, type AreaBox } from './useWordGestures';
import { WordEditor } from './WordEditor';
import { RedactBanner } from './RedactBanner';
import { pictureScale, wordBox, wordOwnSize } from './wordBoxes';


export interface PageViewProps extends WordInputs {
  /** The active document. */
  doc?: DocumentView | null;
  /** A document addressed by id (a side of a comparison); used in place of `doc`. */
  source?: { id: number; pageCount: number } | null;
  sizes: readonly PageSize[];
  /** The word version: renders of another version are fetched again. */
  version: string;
  /** The versions in picture addresses; without them the render's version is used. */
  pictureVersions?: PictureVersions;
  busy?: boolean;
  zoom: ZoomSetting;
  /** The wheel sets a new zoom percent. */
  onZoom?: (zoom: number) => void;
  onEffectiveZoom?: (percent: number) => void;
  scrollTo?: ScrollRequest | null;
  /** The scroll request was taken. */
  onScrolled?: () => void;
  onCurrentPage?: (page: number) => void;
  onScrollPx?: (offset: number) => void;
  /** The pages were laid out again (the area's size, the zoom or the page sizes changed). */
  onLayout?: () => void;
  handleRef?: MutableRefObject<PageViewHandle | null>;
  redactMode?: boolean;
  onOpen?: () => void;
  onScan?: () => void;
  /** The line of a replaced word, shown from a band of its page's new picture first. */
  band?: EditedBand | null;
  /** The page's new picture that the band is part of is shown, or failed. */
  onBandDone?: (band: EditedBand) => void;
  /** The word layer laid over each page picture. */
  wordLayer?: (slot: WordLayerSlot) => ReactNode;
  /** A page of the document shows its picture (told for every slot whose picture comes). */
  onPictureShown?: () => void;
}

/**
 * The pages of one document as a continuous column in a scrolling area: zoom and fit modes,
 * Ctrl/Cmd + wheel zoom under the pointer, the renders of the pages near the view fetched one
 * at a time, each page's picture swapped only once its new picture has loaded, the current page
 * on the probe line, and scroll requests to pages and words.
 */
export function PageView(props: PageViewProps) {
  const { sizes, zoom, version, pictureVersions, busy = false, redactMode = false, wordLayer } = props;
  const docId = props.source?.id ?? props.doc?.id ?? null;
  const sourceId = props.source?.id ?? null;
  const docKey = docId === null ? '' : `${sourceId === null ? 'doc' : 'of'}:${docId}`;

  const areaRef = useRef<HTMLDivElement>(null);
  const area = useAreaSize(areaRef);
  const layout = useMemo(() => layoutPages(sizes, zoom, area, area.margin), [sizes, zoom, area]);

  const latest = useRef({ props, layout, docId, docKey });
  latest.current = { props, layout, docId, docKey };

  const loader = usePageRenders(areaRef, latest, docKey, sourceId, version);
  const gestures = useWordGestures(areaRef, latest, loader);
  const { clear: clearSelection } = gestures;
  useLayoutEffect(() => clearSelection(), [clearSelection, docKey]);
  const current = usePagePosition(areaRef, latest, loader, docKey, layout);
  useOwnerLinks(areaRef, latest, props, layout, sizes);
  useScrollRequests(areaRef, latest, loader, current);

  const { drawn, onPictureShown } = useFirstPicture(areaRef, latest, loader, layout, area);
  const { band = null } = props;
  const { bandSlot, onBandDone } = useBandSlot(latest, band, docId, pictureVersions, layout, sizes);

  const className = redactMode ? 'page-area redacting' : 'page-area';
  if (docId === null) {
    return (
      <div ref={areaRef} className={className} tabIndex={0} style={{ display: 'flex' }}>
        <EmptyState busy={busy} onOpen={props.onOpen} onScan={props.onScan} />
      </div>
    );
  }
  const { range } = gestures;
  const { editing = null, editingPage = null } = props;
  return (
    <div
      ref={areaRef}
      className={className}
      tabIndex={0}
      onMouseDown={gestures.onMouseDown}
      onContextMenu={gestures.onContextMenu}
    >
      {redactMode && <RedactBanner drawing={gestures.areaBox !== null} />}
      <div className="pages" key={docKey}>
        {sizes.slice(0, drawn).map((_, page) => {
          const entry = loader.entry(page);
          const width = layout.widths[page];
          const height = layout.heights[page];
          const picture = entry ? pictureAddress(docId, page, width, pictureVersions, entry.version) : null;
          // Words of an older version are drawn but take no part in selecting or editing.
          const fresh = entry !== undefined && entry.version === version;
          const edited = fresh && editing !== null && editingPage === page ? editing : null;
          return (
            <PageSlot
              key={page}
              page={page}
              width={width}
              height={height}
              render={entry?.render}
              picture={picture}
              pxPerPt={layout.pxPerPt}
              wordLayer={wordLayer}
              selected={fresh && range ? drawnSpan(range, page, entry.render.words.length) : null}
              editingId={edited?.id ?? null}
              band={band?.page === page ? bandSlot : null}
              onBandDone={onBandDone}
              onPictureShown={onPictureShown}
            >
              {edited && entry && (
                <EditorOver word={edited} width={width} height={height} widthPt={entry.render.widthPt} heightPt={entry.render.heightPt} props={props} />
              )}
            </PageSlot>
          );
        })}
        {drawn < sizes.length && <div className="pages-rest" style={columnRest(layout, drawn)} />}
      </div>
      {gestures.areaBox && <AreaBoxView box={gestures.areaBox} />}
      <Popover anchor={gestures.menu?.anchor ?? null} entries={gestures.menu?.entries ?? []} onClose={gestures.closeMenu} />
    </div>
  );
}

interface EditorOverProps {
  word: PageWord;
  width: number;
  height: number;
  widthPt: number;
  heightPt: number;
  props: WordInputs;
}

/**
 * The word editor over the word as its box is drawn over a picture of `width` × `height`
 * pixels: along the word's own direction, so that on a turned page or a turned scan it lies on
 * the word at the size of the word's own line, not level across it.
 */
function EditorOver({ word, width, height, widthPt, heightPt, props }: EditorOverProps) {
  const scale = pictureScale(width, height, widthPt, heightPt);
  if (scale === 0) return null;
  const box = wordBox(word, heightPt, scale);
  const own = wordOwnSize(word);
  return (
    <WordEditor
      word={word}
      box={box}
      widthPx={own.width * scale}
      heightPx={own.height * scale}
      onSubmit={props.onSubmit}
      onCancel={props.onCancel}
      draftRef={props.draftRef}
      resumed={props.editingResumed ?? false}
    />
  );
}

/** The box of an area being drawn, in window coordinates. */
function AreaBoxView({ box }: { box: AreaBox }) {
  const left = Math.min(box.x0, box.x1);
  const top = Math.min(box.y0, box.y1);
  return (
    <div
      className="redact-box"
      style={{ left, top, width: Math.abs(box.x1 - box.x0), height: Math.abs(box.y1 - box.y0) }}
    />
  );
}
