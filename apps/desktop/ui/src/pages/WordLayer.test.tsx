import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { PageRender, PageWord } from '../commands';
import { WordLayer } from './WordLayer';
import { pictureScale, wordBox, wordTooltip } from './wordBoxes';

const word = (id: number, extra: Partial<PageWord> = {}): PageWord => ({
  id,
  text: `слово${id}`,
  x: 10,
  y: 20,
  w: 30,
  h: 10,
  editable: true,
  whyNot: null,
  font: 'PTSerif-Regular',
  ocr: false,
  covered: false,
  layer: false,
  angle: 0,
  style: null,
  ...extra,
});

describe('word boxes', () => {
  it.each([
    // A page of 100 × 200 points shown 200 pixels wide: 2 pixels per point, y turned downwards.
    ['upright', word(0), { left: 20, top: 340, width: 60, height: 20, rotate: 0 }],
    ['tiny words keep 2 pixels a side', word(0, { w: 0.1, h: 0 }), { left: 20, top: 360, width: 2, height: 2, rotate: 0 }],
    ['below 0.05 degrees counts as upright', word(0, { angle: 0.04 }), { left: 20, top: 340, width: 60, height: 20, rotate: 0 }],
    ['45 degrees cannot be worked back', word(0, { angle: 45 }), { left: 20, top: 340, width: 60, height: 20, rotate: 0 }],
  ])('%s', (_name, w, expected) => {
    expect(wordBox(w, 200, pictureScale(200, 400, 100, 200))).toEqual(expected);
  });

  it('a turned word gets its own size, centred on its axis-aligned box and turned back', () => {
    // A word 40 × 10 points turned by 30 degrees has an axis-aligned box of w·c + h·n by w·n + h·c.
    const c = Math.cos(Math.PI / 6);
    const n = Math.sin(Math.PI / 6);
    const turned = word(0, { x: 0, y: 0, w: 40 * c + 10 * n, h: 40 * n + 10 * c, angle: 30 });
    const box = wordBox(turned, 100, 1);
    expect(box.width).toBeCloseTo(40);
    expect(box.height).toBeCloseTo(10);
    expect(box.rotate).toBe(-30);
    expect(box.left + box.width / 2).toBeCloseTo(turned.w / 2);
    expect(box.top + box.height / 2).toBeCloseTo(100 - turned.h / 2);
  });

  it.each([
    ['a word of the file names the font it is drawn in', word(0), 'слово0 — PTSerif-Regular'],
    ['one drawn under a picture too', word(0, { covered: true }), 'слово0 — PTSerif-Regular'],
    ['a word without a font its text alone', word(0, { font: '' }), 'слово0'],
    ['a saved scan\'s layer word what it is', word(0, { covered: true, layer: true, font: 'VelkoraGlyphLess' }), 'слово0 — распознанный текст'],
    ['a word recognised in this run too', word(0, { ocr: true, font: 'PTSans-Regular' }), 'слово0 — распознанный текст'],
    ['a locked word its reason', word(0, { editable: false, layer: true, whyNot: 'слово удалено' }), 'слово удалено'],
  ])('the tooltip: %s', (_name, w, expected) => {
    expect(wordTooltip(w)).toBe(expected);
  });

  it('a page without a size has no scale', () => {
    expect(pictureScale(200, 400, 0, 200)).toBe(0);
  });
});

describe('WordLayer', () => {
  const renderOf = (words: PageWord[]): PageRender => ({
    page: 2,
    widthPt: 100,
    heightPt: 200,
    renderError: null,
    words,
    wordsError: null,
  });
  const slot = (words: PageWord[]) => ({ page: 2, render: renderOf(words), pxPerPt: 2, width: 200, height: 400 });

  it('marks the hits and the current hit, and gives no box to a word without text', () => {
    const words = [
      word(0),
      word(1, { text: '' }),
      word(2, { editable: false, whyNot: 'слово удалено', ocr: true }),
      word(3, { editable: false }),
    ];
    const { container } = render(<WordLayer slot={slot(words)} highlighted={new Set([0, 2])} activeWordId={2} />);
    const boxes = [...container.querySelectorAll<HTMLElement>('.word-layer .word')];
    expect(boxes.map((b) => [b.dataset.id, b.className, b.title])).toEqual([
      ['0', 'word editable hit', 'слово0 — PTSerif-Regular'],
      ['2', 'word locked ocr hit active', 'слово удалено'],
      ['3', 'word locked', 'нельзя править'],
    ]);
    expect(boxes[0]?.style.left).toBe('20px');
    expect(boxes[0]?.style.top).toBe('340px');
  });

  it('draws nothing for a page without a size', () => {
    const { container } = render(<WordLayer slot={{ ...slot([word(0)]), render: { ...renderOf([word(0)]), widthPt: 0 } }} />);
    expect(container.querySelector('.word-layer')).toBeNull();
  });
});
