/**
 * A newly shown document's first picture comes before the rest of its column: the slots near
 * the top first, the current page's words from the document's view, its picture asked for
 * before the page sizes.
 */
import { fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { makeDocumentView, makeWords } from '../../tests/mock/fixtures';
import { settle, stubPictures } from '../../tests/unit/root';
import type { PageSize } from '../commands';
import { columnRest, layoutPages } from './layout';
import { PageView } from './PageView';
import { NEAR_BAND } from './visibility';
import { FIRST_PICTURE_WAIT_MS } from './useAfterFirstPicture';

const A4: PageSize = [595.276, 841.89];
const SIZES = Array.from({ length: 300 }, (): PageSize => A4);
const AREA = { width: 1000, height: 800 };
const DOC = makeDocumentView({ id: 7, pageCount: SIZES.length, words: makeWords('Первая страница') });

const slots = () => [...document.querySelectorAll<HTMLElement>('.page-slot')].map((s) => Number(s.dataset.page));
const rest = () => document.querySelector<HTMLElement>('.pages-rest');

describe('the page column before the first picture', () => {
  let loaded: string[];
  let loads: boolean;
  let backend: MockBackend;

  beforeEach(() => {
    loaded = [];
    loads = false;
    stubPictures({ seen: (address) => loaded.push(address), load: () => loads });
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(AREA.width);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(AREA.height);
    backend = new MockBackend().install();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const view = (sizes: readonly PageSize[]) => <PageView doc={DOC} sizes={sizes} version="1" zoom="fit" />;

  it('draws the slots near the top and a block as high as the rest, then every slot once a picture is shown', async () => {
    // The first page's picture loads, though only after this first drawing of the column.
    loads = true;
    vi.useFakeTimers();
    render(view(SIZES));
    const layout = layoutPages(SIZES, 'fit', AREA, 20);
    const near = layout.tops.filter((top) => top < AREA.height + NEAR_BAND).length;
    expect(near).toBeGreaterThan(0);
    expect(slots()).toEqual(Array.from({ length: near }, (_, page) => page));
    const { width, height } = columnRest(layout, near);
    expect([rest()?.style.width, rest()?.style.height]).toEqual([`${width}px`, `${height}px`]);

    // The picture's load, then the frame that draws it.
    await settle();
    expect(document.querySelector('.page-slot[data-page="0"] img.page')).not.toBeNull();
    expect(slots().length).toBeLessThan(SIZES.length);
    await settle(50);
    expect(slots()).toHaveLength(SIZES.length);
    expect(rest()).toBeNull();
  });

  it('draws every slot after a second without a picture, and at once when the area scrolls near the block', async () => {
    vi.useFakeTimers();
    const first = render(view(SIZES));
    await settle(FIRST_PICTURE_WAIT_MS - 1);
    expect(slots().length).toBeLessThan(SIZES.length);
    await settle(1);
    expect(slots()).toHaveLength(SIZES.length);
    first.unmount();

    render(view(SIZES));
    const area = document.querySelector<HTMLElement>('.page-area')!;
    // The move to the first page's top keeps the block away.
    area.scrollTop = 4;
    fireEvent.scroll(area);
    await settle();
    expect(slots().length).toBeLessThan(SIZES.length);
    area.scrollTop = 2000;
    fireEvent.scroll(area);
    await settle();
    expect(slots()).toHaveLength(SIZES.length);
  });

  it('asks for the first picture before the sizes, at the address its slot loads, and its words never', async () => {
    const { rerender } = render(view([]));
    await settle();
    expect(loaded).toHaveLength(1);
    const [early] = loaded;
    expect(early).toMatch(/^velkora:\/\/localhost\/page\/7\/0\/\d+\?v=1$/);

    rerender(view(SIZES));
    await settle();
    expect(loaded).toEqual([early, early]);
    // The renders of the pages near the view are asked for, the first page's is not.
    const asked = backend.callsOf('page_render').map((args) => args.page);
    expect(asked.length).toBeGreaterThan(0);
    expect(asked).not.toContain(0);
  });
});
