/** Waiting on the page: for a condition, and for a loaded picture in view. */
import { sleep } from '../commands';

/** How often `waitUntil` tests its condition. */
const WAIT_STEP_MS = 20;

/**
 * Tests at once and then every 20 ms; answers the milliseconds waited (with their fraction) as
 * soon as the test holds, or null once `limitMs` has passed without it.
 */
export async function waitUntil(test: () => boolean, limitMs: number): Promise<number | null> {
  const started = performance.now();
  for (;;) {
    if (test()) return performance.now() - started;
    if (performance.now() - started > limitMs) return null;
    await sleep(WAIT_STEP_MS);
  }
}

/** Some picture inside `element` has loaded and overlaps the element's box vertically. */
export function hasVisiblePicture(element: Element): boolean {
  const box = element.getBoundingClientRect();
  return [...element.querySelectorAll('img')].some((img) => {
    if (!img.complete || img.naturalWidth <= 0) return false;
    const picture = img.getBoundingClientRect();
    return picture.bottom > box.top && picture.top < box.bottom;
  });
}
