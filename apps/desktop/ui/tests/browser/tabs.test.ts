/**
 * The tab strip in a real browser against the mock back end: shown from two tabs on, switched
 * with a click, the menu of all tabs and Ctrl+Tab, closed with a middle click and with its
 * cross, and scrolled sideways by the wheel; a document's notices go with its tab.
 */
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { makeWord } from '../mock/fixtures';
import { openWithDocuments, screenshotPath, servePageForTests } from './harness';

const served = servePageForTests();

const FILES = {
  '/d/договор.pdf': { pageCount: 2 },
  '/d/акт.pdf': { pageCount: 3 },
};

const tabNames = (page: Page) => page.locator('.doctab .name').allTextContents();
const activeTab = (page: Page) => page.locator('.doctab.active .name').textContent();
const calls = (page: Page, command: string) => page.evaluate((c) => window.__mock!.callsOf(c), command);

describe('the tab strip', () => {
  it('switches with a click, the tab menu and Ctrl+Tab, and closes with a middle click', async () => {
    const { page, problems, context } = await openWithDocuments(served, FILES, ['/d/договор.pdf'], {
      viewport: { width: 1100, height: 600 },
    });
    expect(await page.locator('.doctabs').count()).toBe(0);
    await page.evaluate(() => {
      window.__mock!.openAnswers.push(['/d/акт.pdf']);
      window.__mock!.emit('menu', 'open');
    });
    await page.waitForSelector('[role="tablist"][aria-label="Открытые документы"]');
    expect(await tabNames(page)).toEqual(['договор.pdf', 'акт.pdf']);
    expect(await activeTab(page)).toBe('акт.pdf');
    expect(await page.locator('.doctab').first().getAttribute('title')).toBe('/d/договор.pdf');

    await page.locator('.doctab').first().click();
    await page.waitForFunction(() => document.querySelector('.doctab.active .name')?.textContent === 'договор.pdf');
    // A click on the active tab asks nothing.
    await page.locator('.doctab').first().click();
    expect(await calls(page, 'activate_document')).toEqual([{ id: 0 }]);

    await page.keyboard.press('Control+Tab');
    await page.waitForFunction(() => document.querySelector('.doctab.active .name')?.textContent === 'акт.pdf');

    await page.click('[aria-label="Все вкладки"]');
    expect(await page.locator('.popover [role="menuitem"]').allTextContents()).toEqual(['договор.pdf', '✓акт.pdf']);
    await page.screenshot({ path: screenshotPath('tabs-menu.png') });
    await page.locator('.popover [role="menuitem"]').first().click();
    await page.waitForFunction(() => document.querySelector('.doctab.active .name')?.textContent === 'договор.pdf');

    await page.locator('.doctab').nth(1).click({ button: 'middle' });
    await page.waitForFunction(() => document.querySelectorAll('.doctab').length === 0);
    expect(await calls(page, 'close_document')).toEqual([{ id: 1 }]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('closes with the cross without activating, marks unsaved tabs, and scrolls sideways with the wheel', async () => {
    const many: Record<string, { pageCount: number }> = {};
    for (let i = 1; i <= 14; i += 1) many[`/d/документ-${i}.pdf`] = { pageCount: 1 };
    const { page, context } = await openWithDocuments(served, many, Object.keys(many), { viewport: { width: 1100, height: 600 } });
    await page.waitForFunction(() => document.querySelectorAll('.doctab').length === 14);
    const strip = page.locator('.doctabs .strip');
    // The tab opened last is active, and shown whole at the strip's end; the wheel goes back.
    const end = await strip.evaluate((s) => s.scrollLeft);
    expect(end).toBeGreaterThan(120);
    await strip.hover();
    await page.mouse.wheel(0, -120);
    await page.waitForFunction((from) => document.querySelector('.doctabs .strip')!.scrollLeft === from - 120, end);

    await page.evaluate(() => {
      window.__mock!.updateActive((v) => ({ ...v, modified: true }));
      window.__mock!.emit('enhance-progress', {});
    });
    await page.waitForSelector('.doctab.active .dot');
    expect(await page.locator('.doctab.active .dot').getAttribute('title')).toBe('Есть несохранённые правки');

    await page.locator('.doctab').first().hover();
    await page.click('[aria-label="Закрыть документ-1.pdf"]');
    await page.waitForFunction(() => document.querySelectorAll('.doctab').length === 13);
    expect(await calls(page, 'close_document')).toEqual([{ id: 0 }]);
    expect(await calls(page, 'activate_document')).toEqual([]);
    await context.close();
  });

  it("keeps a document's error notice with its tab: gone in another tab, back in its own", async () => {
    const refusal = 'слово «11.11.2023» не помещается на место «05.05.2023»';
    const files = {
      '/d/договор.pdf': { pageCount: 1 },
      '/d/акт.pdf': { pageCount: 1, words: { 0: [makeWord(0, '05.05.2023', { x: 100, y: 700, w: 70, h: 12 })] } },
    };
    const { page, context } = await openWithDocuments(served, files, ['/d/договор.pdf', '/d/акт.pdf'], {
      mock: { failures: { replace_word: refusal } },
    });
    await page.click('.page-slot[data-page="0"] .word[data-id="0"]');
    await page.waitForSelector('.word-input');
    await page.keyboard.type('11.11.2023');
    await page.keyboard.press('Enter');
    const errors = page.locator('.toasts .toast.error');
    await errors.waitFor();
    expect(await errors.allTextContents()).toEqual([refusal]);

    await page.locator('.doctab').first().click();
    await page.waitForFunction(() => document.querySelector('.doctab.active .name')?.textContent === 'договор.pdf');
    await page.waitForSelector('.toasts', { state: 'detached' });

    await page.locator('.doctab').nth(1).click();
    await page.waitForFunction(() => document.querySelector('.doctab.active .name')?.textContent === 'акт.pdf');
    await errors.waitFor();
    expect(await errors.allTextContents()).toEqual([refusal]);
    await context.close();
  });
});
