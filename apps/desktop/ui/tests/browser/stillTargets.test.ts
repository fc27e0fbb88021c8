/**
 * Targets that must stay under the pointer: the boxes of the buttons a user clicks, read before
 * and after a change of what is shown around them, and hints that must read whole.
 */
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openWithDocuments, screenshotPath, servePageForTests } from './harness';

const served = servePageForTests();

/** The boxes of the elements that `selectors` find, rounded to whole pixels. */
const boxesOf = (page: Page, selectors: readonly string[]) =>
  page.evaluate((list) => list.map((selector) => {
    const r = document.querySelector(selector)?.getBoundingClientRect();
    return r ? [selector, Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)] : [selector, null];
  }), [...selectors]);

const TOOLBAR_BUTTONS = ['[aria-label="Мельче"]', '[aria-label="Масштаб"]', '[aria-label="Крупнее"]', '[aria-label="Отменить"]', '[aria-label="Открыть"]'];

describe('the toolbar', () => {
  it('keeps its buttons in place when the zoom label changes and the busy text comes and goes', async () => {
    const { page, problems, context } = await openWithDocuments(served, { '/d/скан.pdf': { pageCount: 3 } }, ['/d/скан.pdf']);
    const fitted = await boxesOf(page, TOOLBAR_BUTTONS);
    await page.click('[aria-label="Крупнее"]');
    await page.waitForFunction(() => /%/.test(document.querySelector('[aria-label="Масштаб"]')!.textContent!));
    expect(await boxesOf(page, TOOLBAR_BUTTONS)).toEqual(fitted);
    await page.click('[aria-label="Крупнее"]');
    await page.keyboard.press('Control+9');
    await page.waitForFunction(() => document.querySelector('[aria-label="Масштаб"]')!.textContent === 'Страница');
    expect(await boxesOf(page, TOOLBAR_BUTTONS)).toEqual(fitted);

    await page.evaluate(() => {
      window.__mock!.updateActive((v) => ({ ...v, ocr: { ...v.ocr, running: true, pagesToRecognize: [0, 1, 2], pagesDone: [0] } }));
      window.__mock!.emit('ocr-progress', { finished: false });
    });
    await page.waitForSelector('.toolbar [role="status"]');
    expect(await page.locator('.toolbar [role="status"]').textContent()).toBe('Распознаю: 1 из 3 стр.');
    expect(await boxesOf(page, TOOLBAR_BUTTONS)).toEqual(fitted);
    await page.screenshot({ path: screenshotPath('toolbar-busy.png'), clip: { x: 0, y: 0, width: 1280, height: 60 } });
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('the redaction hint', () => {
  it('reads whole at the top of the view, also scrolled between pages, and takes no room', async () => {
    const { page, problems, context } = await openWithDocuments(served, { '/d/акт.pdf': { pageCount: 4 } }, ['/d/акт.pdf']);
    const firstPage = () => page.evaluate(() => document.querySelector('.page-slot')!.getBoundingClientRect().top);
    const before = await firstPage();
    await page.evaluate(() => window.__mock!.emit('menu', 'redact-area'));
    await page.waitForSelector('.page-area.redacting .redact-banner', { state: 'attached' });
    const hint = () =>
      page.evaluate(() => {
        const text = document.querySelector<HTMLElement>('.redact-banner > span')!;
        const area = document.querySelector('.page-area')!.getBoundingClientRect();
        const r = text.getBoundingClientRect();
        // Its box holds its text, and lies at the top of the view (8 px down, or in the area's
        // margin above the first page).
        return { whole: text.scrollHeight <= text.clientHeight && r.height >= 20, atTop: r.top >= area.top + 8 && r.top <= area.top + 28 };
      });
    expect([await hint(), await firstPage()]).toEqual([{ whole: true, atTop: true }, before]);
    for (const scroll of [700, 1131, 5000]) {
      await page.evaluate((y) => (document.querySelector('.page-area')!.scrollTop = y), scroll);
      expect(await hint()).toEqual({ whole: true, atTop: true });
    }
    await page.screenshot({ path: screenshotPath('redaction-hint.png'), clip: { x: 0, y: 40, width: 1280, height: 120 } });
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});
