/**
 * The toolbar of the built page in a real browser: as the window narrows, its document items go
 * into the "Ещё" menu in their priority order, what stays shown always fits, and the menu lists
 * the overflowed items' entries in list order.
 */
import { describe, expect, it } from 'vitest';
import { openWithDocuments, screenshotPath, servePageForTests } from './harness';
import { overflowOrder, sweepWidths } from './toolbarOverflow';

const served = servePageForTests();

const DOCUMENT_ITEMS = {
  open: '[aria-label="Открыть"]',
  save: '[aria-label="Сохранить"]',
  print: '[aria-label="Печать"]',
  export: '[aria-label="Экспорт"]',
  compare: '[aria-label="Сравнить"]',
  page: '[aria-label="Номер страницы"]',
  zoom: '[aria-label="Масштаб"]',
  undo: '[aria-label="Отменить"]',
  rotate: '[aria-label="Повернуть страницу"]',
  enhance: '[aria-label="Улучшить файл"]',
};

describe('the toolbar in document mode', () => {
  it('overflows from the enhancement to the page field as the window narrows', async () => {
    const { page, problems, context } = await openWithDocuments(served, { '/d/скан.pdf': { pageCount: 3 } }, ['/d/скан.pdf'], {
      viewport: { width: 1400, height: 500 },
    });
    // A document with scans to enhance has the enhancement item too.
    await page.evaluate(() => {
      window.__mock!.updateActive((v) => ({ ...v, enhance: { ...v.enhance, available: true } }));
      window.__mock!.emit('enhance-progress', {});
    });
    await page.waitForSelector('.zone.middle [aria-label="Улучшить файл"]');

    const sweep = await sweepWidths(page, DOCUMENT_ITEMS, 900, 240, 6);
    const expected = ['enhance', 'rotate', 'export', 'compare', 'print', 'undo', 'zoom', 'save', 'open', 'page'];
    expect(overflowOrder(sweep, expected)).toEqual(expected);
    expect(Object.keys(sweep.goneFrom)).toHaveLength(10);
    // One at a time for the most part: a wrong order could not hide behind items that go together.
    expect(new Set(Object.values(sweep.goneFrom)).size).toBeGreaterThanOrEqual(8);
    expect(sweep.cameBack).toEqual([]);
    expect(sweep.clippedAt).toEqual([]);
    expect(await page.locator('.zone.middle [aria-label="Ещё"]').count()).toBe(1);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('lists the overflowed items in list order in the "Ещё" menu, each set off by a separator', async () => {
    const { page, context } = await openWithDocuments(served, { '/d/скан.pdf': { pageCount: 3 } }, ['/d/скан.pdf'], {
      viewport: { width: 1400, height: 500 },
    });
    await page.evaluate(() => {
      window.__mock!.updateActive((v) => ({ ...v, enhance: { ...v.enhance, available: true } }));
      window.__mock!.emit('enhance-progress', {});
    });
    await page.waitForSelector('.zone.middle [aria-label="Улучшить файл"]');
    const sweep = await sweepWidths(page, DOCUMENT_ITEMS, 900, 600, 8);
    // The widest window at which the export item has gone and the compare item has not.
    const width = sweep.goneFrom.export;
    expect(width).toBeGreaterThan(sweep.goneFrom.compare);
    await page.setViewportSize({ width, height: 500 });
    await page.click('.zone.middle [aria-label="Ещё"]');
    const menu = await page.evaluate(() =>
      [...document.querySelectorAll('.popover > *')].map((el) =>
        el.getAttribute('role') === 'separator' ? '—' : el.querySelector('span:not(.key):not(.check)')!.textContent,
      ),
    );
    expect(menu).toEqual([
      'Сохранить как…',
      'Экспорт в Markdown…',
      '—',
      'Повернуть по часовой',
      'Повернуть против часовой',
      '—',
      'Улучшить файл',
    ]);
    await page.screenshot({ path: screenshotPath('toolbar-more.png') });
    await page.click('.popover [role="menuitem"]:has-text("Повернуть против часовой")');
    expect(await page.locator('.popover').count()).toBe(0);
    await page.waitForFunction(() => window.__mock!.callsOf('rotate_page').length === 1);
    expect(await page.evaluate(() => window.__mock!.callsOf('rotate_page'))).toEqual([{ page: 0, delta: -90 }]);
    await context.close();
  });
});
