import { describe, expect, it } from 'vitest';
import type { CompareAnchor } from '../commands';
import { makeChange, makePlace, makeSpan } from '../../tests/mock/comparison';
import { anchorMap, bandAt, changeBands, changeScrollTops, followingScrollTop, mapPosition, pagePlaceTop, type PaneHandle } from './lineUp';

/** A text pane whose line n stands at n × `linePx`, scrolled to `scroll`, `height` tall. */
function pane(linePx: number, scrollHeight: number, scroll = 0, height = 600): PaneHandle & { top: number } {
  const handle = {
    top: scroll,
    scrollTop: () => handle.top,
    setScrollTop: (y: number) => {
      handle.top = y;
    },
    clientHeight: () => height,
    scrollHeight: () => scrollHeight,
    placeTop: (place: { line: number }) => (place.line < 0 ? null : place.line * linePx),
  };
  return handle;
}

const anchor = (lineA: number, lineB: number): CompareAnchor => ({ a: makePlace(null, 0, lineA), b: makePlace(null, 0, lineB) });

describe('the anchor map', () => {
  it('is strictly increasing: anchors that go backwards or are not shown are skipped', () => {
    const anchors = [anchor(1, 1), anchor(3, 2), anchor(2, 5), anchor(4, 2), anchor(-1, 6), anchor(5, 6)];
    const map = anchorMap(anchors, pane(20, 2000), pane(30, 150));
    expect(map).toEqual({ ya: [0, 20, 60, 100, 2000], yb: [0, 30, 60, 180, 181] });
    for (const list of [map.ya, map.yb]) list.slice(1).forEach((y, i) => expect(y).toBeGreaterThan(list[i]));
  });

  it('without anchors maps the panes in proportion to their scroll heights', () => {
    const map = anchorMap([], pane(20, 1000), pane(20, 3000));
    expect(map).toEqual({ ya: [0, 1000], yb: [0, 3000] });
    expect([0, 250, 1000, 1200].map((y) => mapPosition(map, y, 'a'))).toEqual([0, 750, 3000, 3000]);
    expect(mapPosition(map, 1500, 'b')).toBe(500);
  });

  it('maps within the segment a position falls in, and to itself without a map', () => {
    const map = { ya: [0, 100, 400, 1000], yb: [0, 300, 350, 500] };
    expect(mapPosition(map, 50, 'a')).toBe(150);
    expect(mapPosition(map, 250, 'a')).toBe(325);
    expect(mapPosition(map, 325, 'b')).toBe(250);
    expect(mapPosition(null, 77, 'a')).toBe(77);
  });

  it('places a page word by its slot top and its height down the page', () => {
    const geometry = { tops: [12, 1140], pxPerPt: 1.5, sizes: [[600, 800], [600, 800]] as Array<[number, number]> };
    expect(pagePlaceTop(geometry, makePlace(1, 700))).toBe(1140 + 150);
    expect(pagePlaceTop(geometry, makePlace(2, 700))).toBeNull();
    expect(pagePlaceTop(geometry, makePlace(null, 700))).toBeNull();
  });
});

describe('bands', () => {
  const at = (line: number) => makePlace(null, 0, line);

  it('draws a deletion to a 3 px band at the mapped place on the side without words, and an insertion back', () => {
    const a = pane(20, 2000, 100);
    const b = pane(20, 1000, 0);
    const map = anchorMap([], a, b);
    const deletion = makeChange(0, 'delete', { a: makeSpan(0, 3, at(10), at(12)) });
    const insertion = makeChange(1, 'insert', { b: makeSpan(0, 1, at(20)) });
    const [del, ins] = changeBands([deletion, insertion], a, b, map, 1);
    // A: lines 10..12 at 20 px, the last line 14 px high, less the scroll of 100.
    expect(del).toMatchObject({ id: 0, aTop: 100, aBottom: 254 - 100, bTop: 100, bBottom: 103, kind: 'del', selected: false });
    expect(ins).toMatchObject({ id: 1, aTop: 800 - 100, aBottom: 803 - 100, bTop: 400, bBottom: 414, kind: 'ins', selected: true });
  });

  it.each([
    // Band rows of 20 px per line, pane A 600 px tall, no scroll: keep within 40 px of the view.
    ['ending 40 px above the view', -54, true],
    ['ending 41 px above the view', -55, false],
    ['starting 40 px below the view', 640, true],
    ['starting 41 px below the view', 641, false],
  ])('a band %s is kept: %s', (_name, top, kept) => {
    const place = { ...at(0), line: 0 };
    const a: PaneHandle = { ...pane(1, 2000), placeTop: () => top + place.line };
    const b: PaneHandle = { ...pane(1, 2000), placeTop: () => top };
    const change = makeChange(0, 'replace', { a: makeSpan(0, 1, place), b: makeSpan(0, 1, place) });
    expect(changeBands([change], a, b, anchorMap([], a, b), null)).toHaveLength(kept ? 1 : 0);
  });

  it('a click within 2 px of a band selects the first band there', () => {
    const band = (id: number, top: number, bottom: number) => ({ id, aTop: top, aBottom: bottom, bTop: top + 5, bBottom: bottom + 5, kind: 'ins' as const, selected: false });
    const bands = [band(3, 100, 120), band(4, 110, 160)];
    expect([97, 98, 115, 127, 150, 167, 168].map((y) => bandAt(bands, y))).toEqual([null, 3, 3, 3, 4, 4, null]);
  });
});

describe('scrolling in step', () => {
  it('puts the other pane\'s reading line where the leading pane\'s maps to', () => {
    const a = pane(20, 3000, 400, 600);
    const b = pane(20, 1500, 0, 300);
    const map = anchorMap([], a, b);
    // Reading line of A: 400 + 200 = 600, which maps to 300 in B; less 100 for B's own third.
    expect(followingScrollTop(map, 'a', a, b)).toBe(200);
    a.top = 0;
    expect(followingScrollTop(map, 'a', a, b)).toBe(0);
  });

  it('brings a change to a third of both panes, a side without words taking the mapped place', () => {
    const a = pane(20, 3000, 0, 600);
    const b = pane(20, 1500, 0, 600);
    const map = anchorMap([], a, b);
    const deletion = makeChange(0, 'delete', { a: makeSpan(0, 1, at(60)) });
    expect(changeScrollTops(deletion, a, b, map)).toEqual({ a: 1000, b: 400 });
    const near = makeChange(1, 'replace', { a: makeSpan(0, 1, at(2)), b: makeSpan(0, 1, at(3)) });
    expect(changeScrollTops(near, a, b, map)).toEqual({ a: 0, b: 0 });
  });

  function at(line: number) {
    return makePlace(null, 0, line);
  }
});
