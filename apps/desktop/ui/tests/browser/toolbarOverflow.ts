/**
 * What the toolbar's overflow tests share: narrowing the window step by step and reading which
 * middle items are still shown, and whether what is shown really fits the middle zone.
 */
import type { Page } from 'playwright-core';

/** A selector, within a middle item, of the control that stands for it. */
export type ItemSelectors = Record<string, string>;

export interface Sweep {
  /** The widest window width at which each item was no longer shown, by item id. */
  goneFrom: Record<string, number>;
  /** Items that came back in a narrower window after they had gone. */
  cameBack: string[];
  /** Widths at which a shown item reached outside the middle zone. */
  clippedAt: number[];
}

/** What the middle zone shows now: the ids of the shown items, and whether all of it fits. */
const shown = (page: Page, items: ItemSelectors) =>
  page.evaluate((selectors) => {
    const zone = document.querySelector('.toolbar .zone.middle')!;
    const box = zone.getBoundingClientRect();
    const ids = Object.entries(selectors)
      .filter(([, selector]) => zone.querySelector(selector) !== null)
      .map(([id]) => id);
    const fits = [...zone.children].every((child) => {
      const r = child.getBoundingClientRect();
      return r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
    });
    return { ids, fits };
  }, items);

const afterLayout = (page: Page) =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));

/** Narrows the window from `from` to `to` pixels in `step` pixel steps, watching the middle items. */
export async function sweepWidths(page: Page, items: ItemSelectors, from: number, to: number, step = 4): Promise<Sweep> {
  const height = page.viewportSize()?.height ?? 700;
  const sweep: Sweep = { goneFrom: {}, cameBack: [], clippedAt: [] };
  for (let width = from; width >= to; width -= step) {
    await page.setViewportSize({ width, height });
    await afterLayout(page);
    const { ids, fits } = await shown(page, items);
    if (!fits) sweep.clippedAt.push(width);
    for (const id of Object.keys(items)) {
      const gone = !ids.includes(id);
      if (gone && sweep.goneFrom[id] === undefined) sweep.goneFrom[id] = width;
      if (!gone && sweep.goneFrom[id] !== undefined && !sweep.cameBack.includes(id)) sweep.cameBack.push(id);
    }
  }
  return sweep;
}

/**
 * The item ids in the order they went, widest window first. Items that went at the same width
 * went together, so either order is theirs: they keep the order of `expected`.
 */
export function overflowOrder(sweep: Sweep, expected: readonly string[]): string[] {
  return [...expected].sort(
    (a, b) => (sweep.goneFrom[b] ?? -1) - (sweep.goneFrom[a] ?? -1) || expected.indexOf(a) - expected.indexOf(b),
  );
}
