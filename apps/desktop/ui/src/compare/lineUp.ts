/**
 * How the two panes of a comparison are lined up: where a place stands in a pane, the anchor
 * map between the panes' scroll positions, the bands that join a change's places across the
 * gutter, and where a pane must scroll to follow the other or to show a change.
 */
import type { CompareAnchor, CompareChange, ComparePlace } from '../commands';
import type { PageGeometry } from '../pages/types';
import type { KindClass } from './changes';
import { kindClass } from './changes';
import type { Side } from '../state/compareTab';

/** What the view needs of one pane, whichever shows it: the page view or the text pane. */
export interface PaneHandle {
  scrollTop(): number;
  setScrollTop(offset: number): void;
  clientHeight(): number;
  scrollHeight(): number;
  /** Pixels from the top of the pane's scrolling content, or null where the place is not shown. */
  placeTop(place: ComparePlace): number | null;
}

/** The pixel height of a word line at the end of a span. */
export const SPAN_LINE_PX = 14;
/** The height of a band on the side where the change has no words. */
export const EMPTY_SIDE_PX = 3;
/** Bands this far above or below the visible area are still drawn. */
export const CULL_SLACK_PX = 40;
/** The reading line stands this share of the way down a pane. */
export const READING_SHARE = 1 / 3;

/** A place on a page side: its page's slot top plus its height down the page. */
export function pagePlaceTop(geometry: PageGeometry, place: ComparePlace): number | null {
  if (place.page === null) return null;
  const top = geometry.tops[place.page];
  const size = geometry.sizes[place.page];
  if (top === undefined || size === undefined) return null;
  return top + (size[1] - place.y) * geometry.pxPerPt;
}

/** Positions of the same text in pane A and pane B, each list strictly increasing. */
export interface AnchorMap {
  ya: number[];
  yb: number[];
}

const last = (list: number[]) => list[list.length - 1];

/**
 * Starts both lists at 0, adds each anchor whose two places are shown and lie below the last
 * entries (so anchors that go backwards, as moved text does, are skipped), and closes both
 * lists at the larger of the pane's scroll height and its last entry + 1.
 */
export function anchorMap(anchors: readonly CompareAnchor[], a: PaneHandle, b: PaneHandle): AnchorMap {
  const ya = [0];
  const yb = [0];
  for (const anchor of anchors) {
    const pa = a.placeTop(anchor.a);
    const pb = b.placeTop(anchor.b);
    if (pa === null || pb === null || pa <= last(ya) || pb <= last(yb)) continue;
    ya.push(pa);
    yb.push(pb);
  }
  ya.push(Math.max(a.scrollHeight(), last(ya) + 1));
  yb.push(Math.max(b.scrollHeight(), last(yb) + 1));
  return { ya, yb };
}

/** Maps a position of pane `from` to the other pane, in proportion within its anchor segment. */
export function mapPosition(map: AnchorMap | null, y: number, from: Side): number {
  if (!map) return y;
  const [own, other] = from === 'a' ? [map.ya, map.yb] : [map.yb, map.ya];
  let i = 0;
  while (i + 1 < own.length - 1 && own[i + 1] <= y) i += 1;
  const span = own[i + 1] - own[i];
  const t = span > 0 ? Math.min(1, Math.max(0, (y - own[i]) / span)) : 0;
  return other[i] + t * (other[i + 1] - other[i]);
}

/** One change's band across the gutter, in pixels from the top of each pane's visible part. */
export interface ChangeBand {
  id: number;
  aTop: number;
  aBottom: number;
  bTop: number;
  bBottom: number;
  kind: KindClass;
  selected: boolean;
}

interface Extent {
  top: number | null;
  bottom: number | null;
}

function extentOf(change: CompareChange, side: Side, pane: PaneHandle): Extent {
  const span = change[side];
  if (!span) return { top: null, bottom: null };
  const top = pane.placeTop(span.first);
  const lastTop = pane.placeTop(span.last);
  return { top, bottom: lastTop === null ? null : lastTop + SPAN_LINE_PX };
}

/**
 * The bands of the listed changes near the visible area. A side without a top takes the other
 * side's top mapped across, as a band of 3 px.
 */
export function changeBands(
  listed: readonly CompareChange[],
  a: PaneHandle,
  b: PaneHandle,
  map: AnchorMap,
  selected: number | null,
): ChangeBand[] {
  const offsetA = a.scrollTop();
  const offsetB = b.scrollTop();
  const visible = a.clientHeight();
  const bands: ChangeBand[] = [];
  for (const change of listed) {
    const ea = extentOf(change, 'a', a);
    const eb = extentOf(change, 'b', b);
    if (ea.top === null && eb.top !== null) {
      ea.top = mapPosition(map, eb.top, 'b');
      ea.bottom = ea.top + EMPTY_SIDE_PX;
    } else if (eb.top === null && ea.top !== null) {
      eb.top = mapPosition(map, ea.top, 'a');
      eb.bottom = eb.top + EMPTY_SIDE_PX;
    }
    if (ea.top === null || ea.bottom === null || eb.top === null || eb.bottom === null) continue;
    const band: ChangeBand = {
      id: change.id,
      aTop: ea.top - offsetA,
      aBottom: ea.bottom - offsetA,
      bTop: eb.top - offsetB,
      bBottom: eb.bottom - offsetB,
      kind: kindClass(change),
      selected: change.id === selected,
    };
    if (Math.max(band.aBottom, band.bBottom) < -CULL_SLACK_PX) continue;
    if (Math.min(band.aTop, band.bTop) > visible + CULL_SLACK_PX) continue;
    bands.push(band);
  }
  return bands;
}

/** Tolerance of a click on a band, in pixels. */
export const BAND_CLICK_SLACK_PX = 2;

/** The first band whose span across both sides, widened by 2 px, holds the height y. */
export function bandAt(bands: readonly ChangeBand[], y: number): number | null {
  const hit = bands.find(
    (band) =>
      Math.min(band.aTop, band.bTop) - BAND_CLICK_SLACK_PX <= y &&
      y <= Math.max(band.aBottom, band.bBottom) + BAND_CLICK_SLACK_PX,
  );
  return hit?.id ?? null;
}

/** Where the other pane scrolls so that its reading line shows what the leading pane's does. */
export function followingScrollTop(map: AnchorMap | null, from: Side, leading: PaneHandle, other: PaneHandle): number {
  const reading = leading.scrollTop() + leading.clientHeight() * READING_SHARE;
  return Math.max(0, mapPosition(map, reading, from) - other.clientHeight() * READING_SHARE);
}

/**
 * Where each pane scrolls to show a change one third of the way down: its first word on each
 * side, a side without words taking the other side's place mapped across. Null when neither
 * side has a place.
 */
export function changeScrollTops(change: CompareChange, a: PaneHandle, b: PaneHandle, map: AnchorMap): { a: number; b: number } | null {
  let pa = change.a ? a.placeTop(change.a.first) : null;
  let pb = change.b ? b.placeTop(change.b.first) : null;
  if (pa === null && pb !== null) pa = mapPosition(map, pb, 'b');
  if (pb === null && pa !== null) pb = mapPosition(map, pa, 'a');
  if (pa === null || pb === null) return null;
  return {
    a: Math.max(0, pa - a.clientHeight() * READING_SHARE),
    b: Math.max(0, pb - b.clientHeight() * READING_SHARE),
  };
}
