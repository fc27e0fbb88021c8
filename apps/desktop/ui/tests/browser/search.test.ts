/**
 * The sidebar's search in a real browser against the mock back end: the field that the find
 * request focuses, the summary line with the pages still being recognised, stepping with
 * Enter and Shift+Enter around both ends with the current hit kept in view, and clearing.
 */
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openWithDocuments, screenshotPath, servePageForTests } from './harness';

const served = servePageForTests();

const FIELD = 'input[aria-label="Найти в документе"]';
const summary = (page: Page) => page.locator('.sidebar .summary > span').textContent();
const currentHit = (page: Page) =>
  page.evaluate(() => [...document.querySelectorAll('.sidebar .hit')].findIndex((h) => h.classList.contains('current')));
/** Waits until `page` is the page last made current, once the page view has scrolled there. */
const madeCurrent = (page: Page, index: number) =>
  page.waitForFunction((i) => window.__mock!.callsOf('set_page').at(-1)?.page === i, index);

/** Opens a document of 30 pages, each of whose default words holds "Страница" once. */
async function openSearch() {
  const opened = await openWithDocuments(served, { '/d/отчёт.pdf': { pageCount: 30 } }, ['/d/отчёт.pdf'], {
    viewport: { width: 1100, height: 700 },
    storage: { 'velkora.panels.v2': JSON.stringify({ sidebar: false, inspector: false }) },
  });
  const { page } = opened;
  // Pages still being recognised are added to the answers while the page asks for them.
  await page.evaluate(() => {
    const mock = window.__mock!;
    const invoke = mock.invoke.bind(mock);
    const w = window as unknown as { __pending: number[] };
    w.__pending = [];
    mock.invoke = async (command, args) => {
      const answer = await invoke(command, args);
      return command === 'search' ? { ...(answer as object), pendingPages: w.__pending } : answer;
    };
  });
  await page.keyboard.press('Control+KeyF');
  await page.waitForFunction((field) => document.activeElement?.matches(field), FIELD);
  return opened;
}

describe('the search panel', () => {
  it('shows the sidebar in search mode with the field focused, and the hint before a query', async () => {
    const { page, problems, context } = await openSearch();
    expect(await page.locator('.sidebar .head .tb').textContent()).toBe('Поиск');
    expect(await page.locator('.sidebar [role="list"]').textContent()).toContain('Enter ведёт к следующему совпадению');
    await page.click('.sidebar .head .tb');
    const modes = page.locator('.popover [role="menuitem"]');
    expect(await modes.allTextContents()).toEqual(['Страницы', '✓Поиск']);
    await modes.first().click();
    await page.waitForSelector('.sidebar .thumb');
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('steps with Enter and Shift+Enter around both ends, each hit shown and kept in view', async () => {
    const { page, problems, context } = await openSearch();
    await page.keyboard.type('страница');
    await page.waitForFunction(() => document.querySelector('.sidebar .summary > span')?.textContent === '1 из 30');
    expect(await page.locator('.sidebar .hit').count()).toBe(30);
    expect(await page.locator('.sidebar .redact-hits').textContent()).toBe('Затереть найденное (30)');
    expect(await currentHit(page)).toBe(0);

    await page.keyboard.press('Shift+Enter');
    expect(await summary(page)).toBe('30 из 30');
    expect(await currentHit(page)).toBe(29);
    await madeCurrent(page, 29);
    const inView = await page.evaluate(() => {
      const list = document.querySelector('.sidebar [role="list"]')!.getBoundingClientRect();
      const hit = document.querySelector('.sidebar .hit.current')!.getBoundingClientRect();
      return hit.top >= list.top && hit.bottom <= list.bottom;
    });
    expect(inView).toBe(true);
    await page.screenshot({ path: screenshotPath('search-last-hit.png') });

    await page.keyboard.press('Enter');
    expect(await summary(page)).toBe('1 из 30');
    await page.keyboard.press('Enter');
    expect(await summary(page)).toBe('2 из 30');
    await madeCurrent(page, 1);
    await page.click('.sidebar [aria-label="Предыдущее совпадение"]');
    expect(await summary(page)).toBe('1 из 30');
    await page.click('.sidebar .hit >> nth=6');
    expect(await summary(page)).toBe('7 из 30');
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('tells of the pages still being recognised until a later search finds none', async () => {
    const { page, context } = await openSearch();
    await page.evaluate(() => {
      (window as unknown as { __pending: number[] }).__pending = [12, 13];
    });
    await page.keyboard.type('нет такого');
    await page.waitForFunction(() => document.querySelector('.sidebar .summary > span')?.textContent?.startsWith('Ничего'));
    expect(await summary(page)).toBe('Ничего не найдено · ещё 2 стр. распознаются');
    expect(await page.locator('.sidebar .redact-hits').count()).toBe(0);
    expect(await page.locator('.sidebar [aria-label="Следующее совпадение"]').count()).toBe(0);

    await page.evaluate(() => {
      (window as unknown as { __pending: number[] }).__pending = [];
    });
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => !document.querySelector('.sidebar .summary > span')?.textContent?.includes('·'));
    expect(await summary(page)).toBe('Ничего не найдено');
    await context.close();
  });

  it('clears with its button keeping the focus, and with Escape leaving the field', async () => {
    const { page, context } = await openSearch();
    await page.keyboard.type('страница');
    await page.waitForSelector('.sidebar .summary');
    await page.click('.sidebar .search-field .clear');
    expect(await page.inputValue(FIELD)).toBe('');
    expect(await page.evaluate((field) => document.activeElement?.matches(field), FIELD)).toBe(true);
    expect(await page.locator('.sidebar .summary').count()).toBe(0);

    await page.keyboard.type('страница');
    await page.waitForSelector('.sidebar .summary');
    await page.keyboard.press('Escape');
    expect(await page.inputValue(FIELD)).toBe('');
    expect(await page.evaluate((field) => document.activeElement?.matches(field), FIELD)).toBe(false);
    expect(await page.locator('.sidebar .hit').count()).toBe(0);

    // Blanks alone clear without asking the program.
    const searches = await page.evaluate(() => window.__mock!.callsOf('search').length);
    await page.focus(FIELD);
    await page.keyboard.type('   ');
    await page.waitForTimeout(100);
    expect(await page.evaluate(() => window.__mock!.callsOf('search').length)).toBe(searches);
    await context.close();
  });
});
