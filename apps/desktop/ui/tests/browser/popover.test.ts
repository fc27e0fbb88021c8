/**
 * The popover menu and the icons in a real browser: measured placement at the window's edges,
 * keys taken before a dialog's, and the press on the opening button that closes the menu for
 * good.
 */
import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { buildWidgetPage, openPage, screenshotPath, servePageForTests, type OpenedPage } from './harness';

const VIEWPORT = { width: 1000, height: 700 };
const served = servePageForTests(buildWidgetPage);
let opened: OpenedPage;
let page: Page;

beforeEach(async () => {
  await opened?.context.close();
  opened = await openPage(served.browser(), served.url(), { viewport: VIEWPORT });
  page = opened.page;
  await page.waitForSelector('#open-abc');
});

const menuBox = async () => (await page.locator('.popover').boundingBox())!;
const highlighted = () =>
  page.evaluate(() => document.querySelector('.popover button.active')?.textContent ?? null);
const selected = () => page.evaluate(() => window.__selected);

describe('placement', () => {
  it('keeps 6 px from the right edge when opened there', async () => {
    await page.click('#open-right');
    const box = await menuBox();
    expect(box.x + box.width).toBeCloseTo(VIEWPORT.width - 6, 0);
  });

  it('puts its right edge at the anchor with alignRight, but not past the left margin', async () => {
    await page.click('#open-right-aligned');
    expect((await menuBox()).x).toBe(6);
  });

  it('opens above an anchor near the bottom', async () => {
    const button = (await page.locator('#open-bottom').boundingBox())!;
    await page.click('#open-bottom');
    const box = await menuBox();
    expect(box.y + box.height).toBeCloseTo(button.y + button.height + 4, 0);
  });

  it('never comes closer than 6 px to the top', async () => {
    // In a low window the long menu fits neither below its anchor nor wholly above it.
    await page.setViewportSize({ width: VIEWPORT.width, height: 500 });
    await page.click('#open-tall');
    const box = await menuBox();
    expect(box.y).toBe(6);
    // At most 70 % of the window's height, scrolling inside.
    expect(box.height).toBeLessThanOrEqual(500 * 0.7 + 0.5);
  });
});

describe('keys', () => {
  it('cycles over enabled entries and runs the highlighted one with Enter', async () => {
    await page.click('#open-abc');
    const seen: Array<string | null> = [];
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.press('ArrowDown');
      seen.push(await highlighted());
    }
    expect(seen.map((label) => label?.replace(/[^ABC]/g, ''))).toEqual(['A', 'C', 'A']);
    await page.screenshot({ path: screenshotPath('popover.png'), clip: { x: 0, y: 0, width: 420, height: 200 } });
    await page.keyboard.press('ArrowUp');
    expect((await highlighted())?.includes('C')).toBe(true);
    await page.keyboard.press('Enter');
    expect(await page.locator('.popover').count()).toBe(0);
    expect(await selected()).toEqual(['C']);
  });

  it('takes Escape before the dialog does', async () => {
    await page.click('#open-abc');
    await page.keyboard.press('Escape');
    expect(await page.locator('.popover').count()).toBe(0);
    expect(await page.evaluate(() => window.__dialogEscapes)).toBe(0);
    expect(await page.locator('#dialog').count()).toBe(1);
    await page.keyboard.press('Escape');
    expect(await page.evaluate(() => window.__dialogEscapes)).toBe(1);
    expect(await selected()).toEqual([]);
  });
});

describe('pointer', () => {
  it('closes for good when its opening button is pressed again, and opens on the next press', async () => {
    await page.click('#open-abc');
    expect(await page.locator('.popover').count()).toBe(1);
    await page.click('#open-abc');
    expect(await page.locator('.popover').count()).toBe(0);
    await page.click('#open-abc');
    expect(await page.locator('.popover').count()).toBe(1);
  });

  it('closes on a press outside it, and a press on another opener opens that one', async () => {
    await page.click('#open-abc');
    await page.mouse.click(500, 400);
    expect(await page.locator('.popover').count()).toBe(0);
    await page.click('#open-abc');
    await page.click('#open-right');
    expect(await page.locator('.popover').count()).toBe(1);
    const box = await menuBox();
    expect(box.x + box.width).toBeCloseTo(VIEWPORT.width - 6, 0);
  });

  it('highlights under the pointer and runs an enabled entry on click, not a disabled one', async () => {
    await page.click('#open-abc');
    await page.hover('.popover button:nth-of-type(1)');
    expect((await highlighted())?.includes('A')).toBe(true);
    await page.click('.popover button[disabled]', { force: true });
    expect(await page.locator('.popover').count()).toBe(1);
    await page.click('.popover button:has-text("Пункт A")');
    expect(await selected()).toEqual(['A']);
    expect(opened.problems.errors).toEqual([]);
  });
});

describe('icons', () => {
  it('draws an unknown name as the info icon, 18 px unless sized', async () => {
    const icons = await page.evaluate(() =>
      [...document.querySelectorAll('#icons > span')].map((span) => {
        const svg = span.querySelector('svg')!;
        return { name: span.getAttribute('title'), d: svg.querySelector('path')!.getAttribute('d'), width: svg.getBoundingClientRect().width };
      }),
    );
    const info = icons.find((i) => i.name === 'info')!;
    const unknown = icons.find((i) => i.name === 'unknown')!;
    expect(unknown.d).toBe(info.d);
    expect(unknown.width).toBe(24);
    expect(info.width).toBe(18);
    expect(new Set(icons.map((i) => i.d)).size).toBe(icons.length - 1);
  });
});
