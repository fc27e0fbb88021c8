/** A newly shown document's first page picture is asked for beside the page's render. */
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { stubPictures } from '../../tests/unit/root';
import type { PageRender, PageSize } from '../commands';
import { PageView } from './PageView';

const A4: PageSize = [595.276, 841.89];
const SIZES: PageSize[] = [A4, A4, A4];
const renderOf = (page: number): PageRender => ({
  page,
  widthPt: A4[0],
  heightPt: A4[1],
  renderError: null,
  words: [],
  wordsError: null,
});

describe('the first page picture of a document', () => {
  /** Every picture address loaded, in order, and the renders asked for, held until answered. */
  let loaded: string[];
  let pending: Array<{ page: number; answer: () => void }>;

  beforeEach(() => {
    loaded = [];
    pending = [];
    stubPictures({ seen: (address) => loaded.push(address), load: false });
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1000);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(800);
    new MockBackend()
      .handle('page_render_of', (args) => {
        const page = Number(args.page);
        return new Promise((resolve) => pending.push({ page, answer: () => resolve(renderOf(page)) }));
      })
      .install();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const view = (id: number) => <PageView source={{ id, pageCount: SIZES.length }} sizes={SIZES} version="1" zoom="fit" />;

  it('is asked before the render has come, at the address its slot then loads, once', async () => {
    const { rerender } = render(view(1));
    await act(async () => undefined);
    expect(pending.map((p) => p.page)).toEqual([0]);
    expect(loaded).toHaveLength(1);
    const [early] = loaded;
    expect(early).toMatch(/^velkora:\/\/localhost\/page\/1\/0\/\d+\?v=1$/);

    await act(async () => pending.shift()?.answer());
    expect(loaded[1]).toBe(early);
    expect(loaded.filter((address) => address === early)).toHaveLength(2);

    // Laid out again (another render of the same document): not asked again.
    rerender(view(1));
    await act(async () => undefined);
    expect(loaded.filter((address) => address === early)).toHaveLength(2);

    // Another document: its own first page.
    rerender(view(2));
    await act(async () => undefined);
    expect(loaded.at(-1)).toMatch(/^velkora:\/\/localhost\/page\/2\/0\//);
  });

  it('is not asked without page sizes', async () => {
    render(<PageView source={{ id: 1, pageCount: 3 }} sizes={[]} version="1" zoom="fit" />);
    await act(async () => undefined);
    expect(loaded).toEqual([]);
  });
});
