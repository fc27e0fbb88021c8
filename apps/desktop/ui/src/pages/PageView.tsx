import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MutableRefObject,
  type ReactNode,
  type RefObject,
} from 'react';
import {
  commands,
  pageBandUrl,
  pagePictureUrl,
  pictureRequestWidth,
  type DocumentView,
  type PageRender,
  type PageSize,
  type PageWord,
} from '../commands';
import { Popover } from '../widgets/Popover';
import { bandPlacement, bandRows, type EditedBand } from './editedBand';
import { EmptyState } from './EmptyState';
import { columnRest, layoutPages, PAGE_GAP, PAGE_MARGIN, type AreaSize, type PageLayout } from './layout';
import { PageSlot, type SlotBand, type WordLayerSlot } from './PageSlot';
import { pictureVersionOf, type PictureVersions } from './pictureVersions';
import { RenderLoader, type RenderFetch } from './renderLoader';
import { drawnSpan } from './selection';
import type { PageViewHandle, ScrollRequest, WordInputs, ZoomSetting } from './types';
import { useDrawnSlots } from './useDrawnSlots';
import { useEarlyPicture } from './useEarlyPicture';
import { useWordGestures, type AreaBox } from './useWordGestures';
import { currentPageAt, pagesNear, updateNear } from './visibility';
import { anchoredScrollTop, keptScrollTop, wheelRate, zoomAfterWheel, zoomAnchor, type ZoomAnchor } from './wheelZoom';
import { WordEditor } from './WordEditor';
import { pictureScale, plainWordBox } from './wordBoxes';

export const REDACT_BANNER = 'Обведите область, которую надо затереть. Esc — выйти';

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

/** The margin that the style sheet gives the area (20, or 12 inside a comparison pane). */
function areaMargin(area: HTMLElement): number {
  const padding = parseFloat(getComputedStyle(area).paddingTop);
  return Number.isFinite(padding) ? padding : PAGE_MARGIN;
}

function smoothScroll(area: HTMLElement, top: number): void {
  const target = Math.max(0, top);
  if (typeof area.scrollTo === 'function') area.scrollTo({ top: target, behavior: 'smooth' });
  else area.scrollTop = target;
}

/** The area's client size and margin, measured at once and whenever the area is resized. */
function useAreaSize(areaRef: RefObject<HTMLElement>): AreaSize & { margin: number } {
  const [size, setSize] = useState({ width: 0, height: 0, margin: PAGE_MARGIN });
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const measure = () => {
      const next = { width: area.clientWidth, height: area.clientHeight, margin: areaMargin(area) };
      setSize((s) => (s.width === next.width && s.height === next.height && s.margin === next.margin ? s : next));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(area);
    return () => observer.disconnect();
  }, [areaRef]);
  return size;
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

  const [, redraw] = useState(0);
  const [loader] = useState(() => new RenderLoader(() => Promise.reject(), () => redraw((n) => n + 1)));
  const near = useRef<number[]>([]);
  const current = useRef(-1);

  useEffect(() => {
    loader.start();
    return () => loader.stop();
  }, [loader]);

  // A new document: nothing cached or near, no current page, back to the top.
  useLayoutEffect(() => {
    const fetch: RenderFetch =
      sourceId === null ? (page) => commands.pageRender(page) : (page) => commands.pageRenderOf(sourceId, page);
    loader.reset(fetch);
    near.current = [];
    current.current = -1;
    if (areaRef.current) areaRef.current.scrollTop = 0;
  }, [loader, docKey, sourceId]);

  useLayoutEffect(() => loader.setVersion(version), [loader, version]);

  // The document's view carries its current page's render: that page's words are not asked again.
  useLayoutEffect(() => {
    const { doc, source } = latest.current.props;
    if (doc && !source) loader.seed(currentPageRender(doc));
  }, [loader, docKey]);

  const gestures = useWordGestures(areaRef, latest, loader);
  const { clear: clearSelection } = gestures;
  useLayoutEffect(() => clearSelection(), [clearSelection, docKey]);

  const seeNearPages = () => {
    const el = areaRef.current;
    if (!el) return;
    const { tops, heights } = latest.current.layout;
    near.current = updateNear(near.current, pagesNear(tops, heights, el.scrollTop, el.clientHeight));
    loader.setNear(near.current);
  };

  const seeCurrentPage = () => {
    const el = areaRef.current;
    if (!el) return;
    const { tops, heights } = latest.current.layout;
    const page = currentPageAt(tops, heights, el.scrollTop, el.clientHeight);
    if (page === current.current) return;
    current.current = page;
    loader.setCurrent(page);
    if (page >= 0) latest.current.props.onCurrentPage?.(page);
  };

  useZoomKeeping(areaRef, latest, layout, seeCurrentPage);

  // Nearness follows every layout; the current page and nearness follow scrolling, once a frame.
  useLayoutEffect(seeNearPages);
  useLayoutEffect(() => {
    latest.current.props.onLayout?.();
  }, [layout]);
  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    let frame = 0;
    const onScroll = () => {
      latest.current.props.onScrollPx?.(el.scrollTop);
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        seeNearPages();
        seeCurrentPage();
      });
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      el.removeEventListener('scroll', onScroll);
      cancelAnimationFrame(frame);
    };
    // The handlers read the latest layout and props through refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [docKey]);

  const { onEffectiveZoom } = props;
  useEffect(() => onEffectiveZoom?.(layout.effectiveZoom), [onEffectiveZoom, layout.effectiveZoom]);

  useLayoutEffect(() => {
    if (!props.handleRef) return;
    props.handleRef.current = {
      scrollTop: () => areaRef.current?.scrollTop ?? 0,
      setScrollTop: (offset) => {
        if (areaRef.current) areaRef.current.scrollTop = offset;
      },
      clientHeight: () => areaRef.current?.clientHeight ?? 0,
      scrollHeight: () => areaRef.current?.scrollHeight ?? 0,
      geometry: () => ({ tops: latest.current.layout.tops, pxPerPt: latest.current.layout.pxPerPt, sizes: [...sizes] }),
    };
  });

  useScrollRequests(areaRef, latest, loader, current);

  // The address of a page's picture at `width` CSS pixels (its laid-out width by default), for the
  // word version `wordVersion`.
  const pictureOf = (id: number, page: number, wordVersion: string, width = layout.widths[page]) =>
    pagePictureUrl(
      id,
      page,
      pictureRequestWidth(width),
      pictureVersions ? pictureVersionOf(pictureVersions, page) : wordVersion,
    );
  // The edited band over its page, from before the page's picture has the band's version until
  // the page's picture moves past it; made anew only when something it rests on changes, so that
  // the page's slot is not drawn again for it.
  const { band = null } = props;
  const bandSlot = useMemo((): SlotBand | null => {
    if (!band || band.docId !== docId || !pictureVersions) return null;
    const now = pictureVersionOf(pictureVersions, band.page);
    if (now !== band.version && now !== band.before) return null;
    const width = pictureRequestWidth(layout.widths[band.page]);
    const [widthPt, heightPt] = sizes[band.page] ?? [0, 0];
    const rows = bandRows(band, widthPt, heightPt, width);
    if (!rows) return null;
    return {
      url: pageBandUrl(band.docId, band.page, width, rows.first, rows.count, band.version),
      picture: pagePictureUrl(band.docId, band.page, width, band.version),
      ...bandPlacement(rows, layout.heights[band.page]),
    };
  }, [band, docId, pictureVersions, layout, sizes]);
  const onBandDone = useCallback(() => {
    const done = latest.current.props.band;
    if (done) latest.current.props.onBandDone?.(done);
  }, []);
  const [pictureShownOf, setPictureShownOf] = useState<string | null>(null);
  const onPictureShown = useCallback(() => {
    setPictureShownOf(latest.current.docKey);
    latest.current.props.onPictureShown?.();
  }, []);
  const drawn = useDrawnSlots(areaRef, docKey, layout, area.height, pictureShownOf === docKey);
  // A band that cannot be placed (its document or page is not laid out here) is not waited for.
  useLayoutEffect(() => {
    if (band && !bandSlot) onBandDone();
  }, [band, bandSlot, onBandDone]);

  // A newly shown document in the measured area: its first page's picture goes beside its render,
  // and before the page sizes when its view shows that page (laid out as the widest page).
  const early = (() => {
    if (docId === null || area.width <= 0) return null;
    if (layout.widths.length > 0) return loader.entry(0) ? null : pictureOf(docId, 0, version);
    const { doc } = props;
    if (props.source || !doc || doc.page !== 0) return null;
    const alone = layoutPages([[doc.widthPt, doc.heightPt]], zoom, area, area.margin);
    return pictureOf(docId, 0, version, alone.widths[0]);
  })();
  useEarlyPicture(areaRef, docKey, early);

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
      {redactMode && (
        <div className="redact-banner">
          <span>{REDACT_BANNER}</span>
        </div>
      )}
      <div className="pages" key={docKey}>
        {sizes.slice(0, drawn).map((_, page) => {
          const entry = loader.entry(page);
          const width = layout.widths[page];
          const height = layout.heights[page];
          const picture = entry ? pictureOf(docId, page, entry.version) : null;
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

/** The word editor at the word's upright box over a picture of `width` × `height` pixels. */
function EditorOver({ word, width, height, widthPt, heightPt, props }: EditorOverProps) {
  const scale = pictureScale(width, height, widthPt, heightPt);
  if (scale === 0) return null;
  return (
    <WordEditor
      word={word}
      box={plainWordBox(word, heightPt, scale)}
      widthPx={word.w * scale}
      heightPx={word.h * scale}
      onSubmit={props.onSubmit}
      onCancel={props.onCancel}
      draftRef={props.draftRef}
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

/** The render of the current page that a document's view carries. */
function currentPageRender(doc: DocumentView): PageRender {
  return {
    page: doc.page,
    widthPt: doc.widthPt,
    heightPt: doc.heightPt,
    renderError: doc.renderError,
    words: doc.words,
    wordsError: doc.wordsError,
  };
}

type Latest = MutableRefObject<{ props: PageViewProps; layout: PageLayout; docId: number | null; docKey: string }>;

/**
 * Keeps the reading position through a change of scale. Ctrl or Cmd with the wheel: the web
 * view's own zoom is suppressed, the movement of one frame becomes a new zoom percent, and once
 * the new scale is laid out the point that was under the pointer is put back under it. Any other
 * change of scale (the zoom keys and buttons, a fit mode in a resized area) keeps the point at
 * the view's centre, and the current page follows at once; a view at the top stays there.
 */
function useZoomKeeping(
  areaRef: RefObject<HTMLElement>,
  latest: Latest,
  layout: PageLayout,
  onKept: () => void,
): void {
  const anchor = useRef<ZoomAnchor | null>(null);
  // The layout last shown with its document, and the area's offset in it: read before the new
  // layout's content height can have clamped the offset.
  const shown = useRef<{ layout: PageLayout; docId: number | null } | null>(null);
  const offset = useRef(0);

  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const onScroll = () => {
      offset.current = el.scrollTop;
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => el.removeEventListener('scroll', onScroll);
  }, [areaRef]);

  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    let accumulated = 0;
    let pointerY = 0;
    let frame = 0;
    const apply = () => {
      frame = 0;
      const { layout: now, props } = latest.current;
      const next = zoomAfterWheel(now.scale * 100, accumulated);
      accumulated = 0;
      if (next === null) return;
      anchor.current = zoomAnchor(now.tops, now.pxPerPt, el.scrollTop + pointerY, pointerY, now.scale);
      props.onZoom?.(next);
    };
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      if (latest.current.docId === null) return;
      accumulated += event.deltaY * wheelRate(event);
      pointerY = event.clientY - el.getBoundingClientRect().top;
      if (!frame) frame = requestAnimationFrame(apply);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      el.removeEventListener('wheel', onWheel);
      cancelAnimationFrame(frame);
    };
  }, [areaRef, latest]);

  useLayoutEffect(() => {
    const el = areaRef.current;
    const { docId } = latest.current;
    const before = shown.current?.docId === docId ? shown.current.layout : null;
    shown.current = { layout, docId };
    if (!el) return;
    if (!before) {
      offset.current = el.scrollTop;
      return;
    }
    if (before.scale === layout.scale) return;
    const pending = anchor.current;
    anchor.current = null;
    // A view at the top of its document stays there: a pane laid out anew (a resized area, a
    // splitter drag) keeps showing the first lines.
    if (!pending && offset.current <= 0) return;
    el.scrollTop = pending
      ? anchoredScrollTop(pending, layout.tops, layout.pxPerPt)
      : keptScrollTop(before, layout, offset.current, el.clientHeight / 2);
    offset.current = el.scrollTop;
    onKept();
    // onKept reads the latest layout through a ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [areaRef, latest, layout]);
}

/**
 * Carries out scroll requests: each is taken at once; a page goes to 16 pixels above its top, a
 * word to one third down the view, its words taken from the render cache or asked for (only the
 * answer to the newest request scrolls).
 */
function useScrollRequests(
  areaRef: RefObject<HTMLElement>,
  latest: Latest,
  loader: RenderLoader,
  current: MutableRefObject<number>,
): void {
  const wordRequest = useRef(0);
  const request = latest.current.props.scrollTo;

  useEffect(() => {
    if (!request) return;
    const { props, layout } = latest.current;
    props.onScrolled?.();
    const el = areaRef.current;
    if (!el || layout.tops[request.page] === undefined) return;
    current.current = request.page;
    loader.setCurrent(request.page);
    const { page, wordId } = request;
    if (wordId === undefined) {
      smoothScroll(el, layout.tops[page] - PAGE_GAP);
      return;
    }
    const sent = ++wordRequest.current;
    const cached = loader.entry(page)?.render.words;
    const sourceId = props.source?.id;
    const words: Promise<PageWord[]> = cached
      ? Promise.resolve(cached)
      : (sourceId === undefined ? commands.pageText(page) : commands.pageTextOf(sourceId, page)).catch(() => []);
    void words.then((list) => {
      if (sent !== wordRequest.current) return;
      const now = latest.current.layout;
      const top = now.tops[page];
      if (top === undefined) return;
      const word = list.find((w) => w.id === wordId);
      const pageHeight = latest.current.props.sizes[page]?.[1];
      if (!word || pageHeight === undefined) {
        smoothScroll(el, top - PAGE_GAP);
        return;
      }
      smoothScroll(el, top + (pageHeight - word.y - word.h) * now.pxPerPt - el.clientHeight / 3);
    });
  }, [request, areaRef, latest, loader, current]);
}
