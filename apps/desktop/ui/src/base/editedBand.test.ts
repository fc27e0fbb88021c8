import { describe, expect, it } from 'vitest';
import { bandPlacement, bandRows, editedBand, type EditedBand } from './editedBand';

const versions = { version: 'v2', before: 'v1' };

describe('editedBand', () => {
  it('spans the boxes before and after the replacement, grown by half the tallest box', () => {
    // A page 800 pt high: boxes are y up from the bottom, the band is measured from the top.
    const band = editedBand(3, 1, 800, [{ y: 100, h: 10 }, { y: 98, h: 14 }], versions);
    expect(band).toEqual({ docId: 3, page: 1, topPt: 800 - 112 - 7, bottomPt: 800 - 98 + 7, ...versions });
  });

  it.each([
    ['without boxes', [], null],
    ['with a missing box and an empty one', [undefined, { y: 10, h: 0 }], null],
    ['at the page top, held on the page', [{ y: 795, h: 10 }], { topPt: 0, bottomPt: 800 - 795 + 5 }],
    ['at the page foot, held on the page', [undefined, { y: 0, h: 10 }], { topPt: 800 - 10 - 5, bottomPt: 800 }],
  ])('%s', (_, boxes, edges) => {
    const band = editedBand(0, 0, 800, boxes, versions);
    expect(band && { topPt: band.topPt, bottomPt: band.bottomPt }).toEqual(edges);
  });
});

describe('bandRows and bandPlacement', () => {
  const band = (topPt: number, bottomPt: number): EditedBand => ({ docId: 0, page: 0, topPt, bottomPt, ...versions });

  it.each([
    // A4 at 800 px: 1.344 px a point, the picture 1131 rows high.
    ['rows widened to whole ones', band(100.2, 120.9), { first: 134, count: 29, pictureHeight: 1131 }],
    ['the first row', band(0, 0.5), { first: 0, count: 1, pictureHeight: 1131 }],
    ['cut at the picture end', band(830, 900), { first: 1115, count: 16, pictureHeight: 1131 }],
    ['nothing left past the end', band(845, 900), null],
  ])('%s', (_, b, rows) => {
    expect(bandRows(b, 595.276, 841.89, 800)).toEqual(rows);
  });

  it('has no rows on a page or picture without a size', () => {
    expect([bandRows(band(0, 10), 0, 841.89, 800), bandRows(band(0, 10), 595.276, 841.89, 0)]).toEqual([null, null]);
  });

  it('lies over the slot at the scale the whole picture is drawn', () => {
    const { top, height } = bandPlacement({ first: 134, count: 29, pictureHeight: 1131 }, 905);
    expect(top).toBeCloseTo((134 * 905) / 1131, 9);
    expect(height).toBeCloseTo((29 * 905) / 1131, 9);
  });
});
