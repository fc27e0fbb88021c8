/**
 * The toolbar in comparison mode, on a test page that shows it alone: the comparison controls
 * overflow from the report to "Готово" as the window narrows.
 */
import { describe, expect, it } from 'vitest';
import { buildTestPage, openPage, servePageForTests } from './harness';
import { overflowOrder, sweepWidths } from './toolbarOverflow';

const served = servePageForTests(() => buildTestPage('toolbar'));

const COMPARE_ITEMS = {
  'cmp-nav': '[aria-label="Предыдущее изменение"]',
  'cmp-sync': '[aria-pressed]',
  'cmp-report': '[aria-label="Отчёт"]',
  'cmp-done': '.primary-text',
};

describe('the toolbar in comparison mode', () => {
  it('overflows the report first, then the synchronised scrolling, the navigation and last "Готово"', async () => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), { viewport: { width: 900, height: 300 } });
    await page.waitForSelector('.cmp-count');
    expect(await page.locator('.zone.middle .cmp-count').textContent()).toBe('3 из 17');
    // Down to the narrowest window whose middle zone still holds the "Ещё" button beside the
    // busy indicator's room.
    const sweep = await sweepWidths(page, COMPARE_ITEMS, 640, 214, 6);
    const expected = ['cmp-report', 'cmp-sync', 'cmp-nav', 'cmp-done'];
    expect(overflowOrder(sweep, expected)).toEqual(expected);
    expect(new Set(Object.values(sweep.goneFrom)).size).toBe(4);
    expect(sweep.cameBack).toEqual([]);
    expect(sweep.clippedAt).toEqual([]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});
