/**
 * The page view's loader of page renders (words and sizes of a page, without its picture): one
 * request at a time, the near page closest to the current page first, at most twelve renders
 * kept, the farthest from the current page dropped first.
 */
import type { PageRender } from '../commands';

/** At most this many renders stay cached. */
export const RENDER_CACHE_LIMIT = 12;

export interface RenderEntry {
  render: PageRender;
  /** The word version that was current when the render was asked for. */
  version: string;
}

/**
 * The page to fetch next: of the near pages, ordered by distance from the current page (equal
 * distances keep the near set's order), the first without an entry of the current version
 * whose request has not already failed for that version. Only the twelve nearest are
 * considered: with more pages near than the cache holds, fetching the others would only evict
 * one of these, which would then be fetched again, without end.
 */
export function nextToFetch(
  near: readonly number[],
  current: number,
  cache: ReadonlyMap<number, RenderEntry>,
  version: string,
  failed: ReadonlyMap<number, string> = new Map(),
): number | null {
  const ordered = [...near].sort((a, b) => Math.abs(a - current) - Math.abs(b - current));
  return (
    ordered
      .slice(0, RENDER_CACHE_LIMIT)
      .find((page) => cache.get(page)?.version !== version && failed.get(page) !== version) ?? null
  );
}

/** Drops the entries farthest from the current page until at most `limit` remain. */
export function evictFarthest(cache: Map<number, RenderEntry>, current: number, limit: number = RENDER_CACHE_LIMIT): void {
  if (cache.size <= limit) return;
  const byDistance = [...cache.keys()].sort(
    (a, b) => Math.abs(b - current) - Math.abs(a - current) || b - a,
  );
  for (const page of byDistance.slice(0, cache.size - limit)) cache.delete(page);
}

export type RenderFetch = (page: number) => Promise<PageRender>;

export class RenderLoader {
  private readonly cache = new Map<number, RenderEntry>();
  /**
   * Pages whose request failed, with the version asked for: not asked again until the version
   * changes or the page has left the near set and come back, so a failing page is no busy loop.
   */
  private readonly failed = new Map<number, string>();
  private near: number[] = [];
  private current = -1;
  private version = '';
  private inFlight = false;
  /** Raised with every new document; an answer for an older one is dropped. */
  private generation = 0;
  private stopped = false;

  constructor(
    private fetch: RenderFetch,
    private readonly changed: () => void,
  ) {}

  entry(page: number): RenderEntry | undefined {
    return this.cache.get(page);
  }

  /** Pages with a cached render, for tests and measurements. */
  cachedPages(): number[] {
    return [...this.cache.keys()].sort((a, b) => a - b);
  }

  /** A new document: nothing cached or near, no current page. */
  reset(fetch: RenderFetch): void {
    this.fetch = fetch;
    this.generation += 1;
    this.cache.clear();
    this.failed.clear();
    this.near = [];
    this.current = -1;
    this.changed();
  }

  setNear(near: readonly number[]): void {
    this.near = [...near];
    const nearSet = new Set(near);
    for (const page of this.failed.keys()) if (!nearSet.has(page)) this.failed.delete(page);
    this.pump();
  }

  setCurrent(page: number): void {
    this.current = page;
    this.pump();
  }

  setVersion(version: string): void {
    if (version === this.version) return;
    this.version = version;
    this.pump();
  }

  /**
   * Keeps a render that came another way (the document's view carries its current page's) as
   * fetched for the current version, so that it is not asked for again.
   */
  seed(render: PageRender): void {
    if (this.cache.get(render.page)?.version === this.version) return;
    this.cache.set(render.page, { render, version: this.version });
    evictFarthest(this.cache, this.current);
    this.changed();
  }

  /** Starts, or starts again after `stop`. */
  start(): void {
    this.stopped = false;
    this.pump();
  }

  /** Ends the loader's work: answers still on their way are dropped. */
  stop(): void {
    this.stopped = true;
  }

  private pump(): void {
    if (this.inFlight || this.stopped) return;
    const page = nextToFetch(this.near, this.current, this.cache, this.version, this.failed);
    if (page === null) return;
    this.inFlight = true;
    const version = this.version;
    const generation = this.generation;
    this.fetch(page)
      .then(
        (render) => {
          if (generation !== this.generation || this.stopped) return;
          this.cache.set(page, { render, version });
          evictFarthest(this.cache, this.current);
          this.changed();
        },
        () => {
          if (generation === this.generation) this.failed.set(page, version);
        },
      )
      .finally(() => {
        this.inFlight = false;
        this.pump();
      });
  }
}
