/** Which pages the user is reading and which lie near the view, from the layout and the scroll offset. */

/** Pages within this many CSS pixels above and below the visible part count as near. */
export const NEAR_BAND = 600;

/** The first page whose bottom edge lies below `y`, by binary search over the ascending tops. */
function firstEndingBelow(tops: readonly number[], heights: readonly number[], y: number): number {
  let lo = 0;
  let hi = tops.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid] + heights[mid] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The current page: the first page whose span [top, top + height) holds the probe line one
 * third down the visible part; when none holds it, the page with the largest visible height
 * (the earliest on ties); -1 when no page is visible.
 */
export function currentPageAt(
  tops: readonly number[],
  heights: readonly number[],
  scrollTop: number,
  clientHeight: number,
): number {
  const probe = scrollTop + clientHeight / 3;
  const first = firstEndingBelow(tops, heights, probe);
  if (first < tops.length && tops[first] <= probe) return first;
  let best = -1;
  let bestVisible = 0;
  const bottom = scrollTop + clientHeight;
  for (let page = firstEndingBelow(tops, heights, scrollTop); page < tops.length && tops[page] < bottom; page += 1) {
    const visible = Math.min(bottom, tops[page] + heights[page]) - Math.max(scrollTop, tops[page]);
    if (visible > bestVisible) {
      best = page;
      bestVisible = visible;
    }
  }
  return best;
}

/** Whether some of the page's slot lies in the visible part. */
export function pageInView(
  tops: readonly number[],
  heights: readonly number[],
  page: number,
  scrollTop: number,
  clientHeight: number,
): boolean {
  return tops[page] < scrollTop + clientHeight && tops[page] + heights[page] > scrollTop;
}

/** The pages whose slots meet the visible part extended by 600 pixels above and below, ascending. */
export function pagesNear(
  tops: readonly number[],
  heights: readonly number[],
  scrollTop: number,
  clientHeight: number,
): number[] {
  const from = scrollTop - NEAR_BAND;
  const to = scrollTop + clientHeight + NEAR_BAND;
  const near: number[] = [];
  for (let page = firstEndingBelow(tops, heights, from); page < tops.length && tops[page] < to; page += 1) {
    near.push(page);
  }
  return near;
}

/**
 * The near set in the order in which its pages became near: the pages still near keep their
 * places, pages that came near follow in page order.
 */
export function updateNear(previous: readonly number[], now: readonly number[]): number[] {
  const nowSet = new Set(now);
  const kept = previous.filter((page) => nowSet.has(page));
  const keptSet = new Set(kept);
  return [...kept, ...now.filter((page) => !keptSet.has(page))];
}
