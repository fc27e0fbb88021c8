import { describe, expect, it, vi } from 'vitest';
import type { PageRender } from '../commands';
import { evictFarthest, nextToFetch, RenderLoader, type RenderEntry } from './renderLoader';

const render = (page: number): PageRender => ({ page, widthPt: 100, heightPt: 100, renderError: null, words: [], wordsError: null });
const entry = (page: number, version = 'v'): [number, RenderEntry] => [page, { render: render(page), version }];

/** A fetch whose answers the test gives by hand, counting how many are open at once. */
function manualFetch() {
  const open = new Map<number, { resolve: (r: PageRender) => void; reject: (e: unknown) => void }>();
  let most = 0;
  const asked: number[] = [];
  const fetch = (page: number) =>
    new Promise<PageRender>((resolve, reject) => {
      asked.push(page);
      open.set(page, { resolve, reject });
      most = Math.max(most, open.size);
    });
  const settle = async (page: number, ok = true) => {
    const pending = open.get(page)!;
    open.delete(page);
    if (ok) pending.resolve(render(page));
    else pending.reject('Страницы нет');
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { fetch, settle, asked, most: () => most, open: () => [...open.keys()] };
}

describe('choosing the next render', () => {
  it('takes the near page closest to the current one that lacks the current version', () => {
    const cache = new Map([entry(5), entry(6, 'old')]);
    expect(nextToFetch([3, 4, 5, 6, 7], 5, cache, 'v')).toBe(4);
    expect(nextToFetch([6, 4], 5, cache, 'v')).toBe(6);
    expect(nextToFetch([5], 5, cache, 'v')).toBeNull();
    expect(nextToFetch([0, 1], -1, new Map(), 'v')).toBe(0);
  });

  it('drops the entries farthest from the current page until twelve remain', () => {
    const cache = new Map(Array.from({ length: 14 }, (_, i) => entry(i)));
    evictFarthest(cache, 3);
    expect([...cache.keys()].sort((a, b) => a - b)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
  });
});

describe('the render loader', () => {
  it('never has two requests in flight and fetches nearest first', async () => {
    const f = manualFetch();
    const loader = new RenderLoader(f.fetch, vi.fn());
    loader.setVersion('v');
    loader.setCurrent(10);
    loader.setNear([8, 9, 10, 11, 12]);
    loader.setNear([8, 9, 10, 11, 12, 13]);
    for (const page of [10, 9, 11, 8, 12, 13]) {
      expect(f.open()).toEqual([page]);
      await f.settle(page);
    }
    expect(f.most()).toBe(1);
    expect(loader.cachedPages()).toEqual([8, 9, 10, 11, 12, 13]);
  });

  it('with a 13th render drops the farthest, and fetches it again once it is among the nearest', async () => {
    const f = manualFetch();
    const loader = new RenderLoader(f.fetch, vi.fn());
    loader.setVersion('v');
    loader.setCurrent(1);
    loader.setNear(Array.from({ length: 12 }, (_, i) => i));
    for (const page of [1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]) await f.settle(page);
    loader.setCurrent(12);
    loader.setNear(Array.from({ length: 13 }, (_, i) => i));
    await f.settle(12);
    expect(loader.cachedPages()).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    loader.setCurrent(0);
    expect(f.open()).toEqual([0]);
  });

  it('with more pages near than it keeps, fetches only the twelve nearest and then rests', async () => {
    const f = manualFetch();
    const loader = new RenderLoader(f.fetch, vi.fn());
    loader.setVersion('v');
    loader.setCurrent(0);
    loader.setNear(Array.from({ length: 20 }, (_, i) => i));
    for (let page = 0; page < 12; page += 1) await f.settle(page);
    expect(f.open()).toEqual([]);
    expect(f.asked).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
  });

  it('fetches every near page again after a version change, and keeps the old render meanwhile', async () => {
    const f = manualFetch();
    const loader = new RenderLoader(f.fetch, vi.fn());
    loader.setVersion('a');
    loader.setCurrent(0);
    loader.setNear([0]);
    await f.settle(0);
    loader.setVersion('b');
    expect(f.open()).toEqual([0]);
    expect(loader.entry(0)?.version).toBe('a');
    await f.settle(0);
    expect(loader.entry(0)?.version).toBe('b');
  });

  it('does not ask again for a page that failed until it comes near again or the version changes', async () => {
    const f = manualFetch();
    const loader = new RenderLoader(f.fetch, vi.fn());
    loader.setVersion('v');
    loader.setCurrent(0);
    loader.setNear([0, 1]);
    await f.settle(0, false);
    expect(f.open()).toEqual([1]);
    await f.settle(1);
    expect(f.open()).toEqual([]);
    loader.setNear([1]);
    loader.setNear([0, 1]);
    expect(f.open()).toEqual([0]);
  });

  it('drops an answer for the previous document but still waits for it before asking anew', async () => {
    const f = manualFetch();
    const loader = new RenderLoader(f.fetch, vi.fn());
    loader.setVersion('v');
    loader.setNear([0]);
    loader.reset(f.fetch);
    loader.setNear([0]);
    expect(f.asked).toEqual([0]);
    await f.settle(0);
    expect(loader.cachedPages()).toEqual([]);
    expect(f.asked).toEqual([0, 0]);
  });
});
