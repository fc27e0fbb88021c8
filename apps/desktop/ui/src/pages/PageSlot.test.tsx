import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PageRender } from '../commands';
import { PageSlot } from './PageSlot';

/** Pictures that load only when the test says so. */
class FakeImage {
  static made: FakeImage[] = [];
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  decoding = '';
  src = '';
  constructor() {
    FakeImage.made.push(this);
  }
}

const loaded = (src: string) => act(() => FakeImage.made.find((i) => i.src === src)?.onload?.());
const failed = (src: string) => act(() => FakeImage.made.find((i) => i.src === src)?.onerror?.());
const shown = () => document.querySelector('img.page')?.getAttribute('src') ?? null;
const placeholder = () => document.querySelector('.page.placeholder')?.textContent ?? null;

const render0: PageRender = { page: 0, widthPt: 100, heightPt: 100, renderError: null, words: [], wordsError: null };
const slot = (picture: string | null, render: PageRender | undefined = render0) => (
  <PageSlot page={0} width={100} height={140} render={render} picture={picture} pxPerPt={1} />
);

beforeEach(() => {
  FakeImage.made = [];
  vi.stubGlobal('Image', FakeImage);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('a page slot', () => {
  it('shows the page number until its first picture has loaded, and the render error when there is one', () => {
    const { rerender } = render(slot(null, undefined));
    expect(placeholder()).toBe('1');
    rerender(slot(null, { ...render0, renderError: 'Растр недоступен: нет памяти' }));
    expect(placeholder()).toBe('Растр недоступен: нет памяти');
  });

  it('keeps the old picture until the new one has loaded, then swaps it', () => {
    const { rerender } = render(slot('p?v=1'));
    loaded('p?v=1');
    expect(shown()).toBe('p?v=1');
    rerender(slot('p?v=2'));
    expect(shown()).toBe('p?v=1');
    loaded('p?v=2');
    expect(shown()).toBe('p?v=2');
  });

  it('shows "Страница не отрисована" when the new picture fails, does not try it again, and recovers with a later one', () => {
    const { rerender } = render(slot('p?v=1'));
    loaded('p?v=1');
    rerender(slot('p?v=2'));
    failed('p?v=2');
    expect([shown(), placeholder()]).toEqual([null, 'Страница не отрисована']);
    rerender(slot('p?v=3'));
    rerender(slot('p?v=2'));
    expect(FakeImage.made.filter((i) => i.src === 'p?v=2')).toHaveLength(1);
    rerender(slot('p?v=4'));
    loaded('p?v=4');
    expect(shown()).toBe('p?v=4');
  });

  it('ignores a picture that loads after its address is no longer wanted', () => {
    const { rerender } = render(slot('p?v=1'));
    rerender(slot('p?v=2'));
    loaded('p?v=1');
    expect(shown()).toBeNull();
    loaded('p?v=2');
    expect(shown()).toBe('p?v=2');
  });
});
