import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PageRender } from '../commands';
import { PageSlot, type SlotBand } from './PageSlot';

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

  it('shows the render error of a page the program does not draw in place of its blank picture, once loaded', () => {
    const refused = { ...render0, renderError: 'Страница не отрисована: файл повреждён: на странице слишком много текста' };
    const onPictureShown = vi.fn();
    render(
      <PageSlot page={0} width={100} height={140} render={refused} picture="p?v=1" pxPerPt={1} onPictureShown={onPictureShown} />,
    );
    expect(onPictureShown).not.toHaveBeenCalled();
    loaded('p?v=1');
    expect([shown(), placeholder()]).toEqual([null, refused.renderError]);
    expect(onPictureShown).toHaveBeenCalledTimes(1);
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

describe('the band of an edited line', () => {
  const band: SlotBand = { url: 'b?v=2', top: 30, height: 12, picture: 'p?v=2' };
  const bandShown = () => document.querySelector<HTMLImageElement>('img.page-band');
  const editor = () => document.querySelector('.editor');
  const withBand = (picture: string, b: SlotBand | null, onBandDone = () => undefined) => (
    <PageSlot page={0} width={100} height={140} render={render0} picture={picture} pxPerPt={1} band={b} onBandDone={onBandDone}>
      <div className="editor" />
    </PageSlot>
  );
  const fetched = () => FakeImage.made.map((i) => i.src);

  it('is fetched before the new picture, laid over the old one in place of the editor, and leaves with the new picture', () => {
    const onBandDone = vi.fn();
    const { rerender } = render(withBand('p?v=1', null, onBandDone));
    loaded('p?v=1');
    rerender(withBand('p?v=1', band, onBandDone));
    expect([fetched(), bandShown(), editor() !== null]).toEqual([['p?v=1', 'b?v=2'], null, true]);

    loaded('b?v=2');
    const over = bandShown();
    expect([over?.getAttribute('src'), over?.style.top, over?.style.height, shown(), editor()]).toEqual(['b?v=2', '30px', '12px', 'p?v=1', null]);
    // The new picture is fetched as soon as the band has loaded, before the page's new view.
    expect([fetched(), onBandDone.mock.calls.length]).toEqual([['p?v=1', 'b?v=2', 'p?v=2'], 0]);

    loaded('p?v=2');
    expect([shown(), bandShown(), editor() !== null, onBandDone.mock.calls.length > 0]).toEqual(['p?v=2', null, true, true]);
    // The page's new view names the picture already shown: it is not fetched again.
    rerender(withBand('p?v=2', band, onBandDone));
    expect([shown(), bandShown(), FakeImage.made.filter((i) => i.src === 'p?v=2').length]).toEqual(['p?v=2', null, 1]);
  });

  it('that fails leaves the new picture to come as without it; a failed picture ends the wait too', () => {
    const onBandDone = vi.fn();
    const { rerender } = render(withBand('p?v=1', null, onBandDone));
    loaded('p?v=1');
    rerender(withBand('p?v=1', band, onBandDone));
    failed('b?v=2');
    expect([bandShown(), editor() !== null, fetched(), onBandDone.mock.calls.length]).toEqual([null, true, ['p?v=1', 'b?v=2', 'p?v=2'], 0]);
    failed('p?v=2');
    expect(onBandDone).toHaveBeenCalled();
  });
});
