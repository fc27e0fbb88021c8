/**
 * The page view in a real browser against the mock back end: the layout of the pages in the
 * zoom modes, zooming with the keys and with Ctrl and the wheel under the pointer, the current
 * page while scrolling, going to pages, and the loader of page renders over a long document.
 */
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { countInFlight, openPage, screenshotPath, servePageForTests, waitForPages, type OpenOptions } from './harness';

const served = servePageForTests();

const A4_WIDTH_PT = 595.276;
const A4_HEIGHT_PT = 841.89;

/** Opens the built page with the inspector closed and a document opened through the open dialog. */
async function openDocument(pageCount: number, options: OpenOptions = {}) {
  const opened = await openPage(served.browser(), served.url(), {
    viewport: { width: 1000, height: 800 },
    storage: { 'velkora.panels.v2': JSON.stringify({ sidebar: false, inspector: false }) },
    ...options,
    mock: { files: { '/d/длинный.pdf': { pageCount } }, ...options.mock },
  });
  const { page } = opened;
  await page.waitForSelector('.app .empty');
  await countInFlight(page, 'page_render');
  await page.evaluate(() => {
    const mock = window.__mock!;
    mock.openAnswers.push(['/d/длинный.pdf']);
    mock.emit('menu', 'open');
  });
  await waitForPages(page);
  return opened;
}

interface Slot {
  page: number;
  top: number;
  left: number;
  width: number;
  height: number;
}

/** The slots' boxes relative to the page area's content, and the area's own metrics. */
const geometry = (page: Page) =>
  page.evaluate(() => {
    const area = document.querySelector<HTMLElement>('.page-area')!;
    const box = area.getBoundingClientRect();
    const slots = [...document.querySelectorAll<HTMLElement>('.page-slot')].slice(0, 3).map((slot) => {
      const r = slot.getBoundingClientRect();
      return {
        page: Number(slot.dataset.page),
        top: r.top - box.top + area.scrollTop,
        left: r.left - box.left + area.scrollLeft,
        width: r.width,
        height: r.height,
      };
    });
    return { slots, clientWidth: area.clientWidth, clientHeight: area.clientHeight, scrollTop: area.scrollTop };
  });

const slotWidth = async (page: Page) => (await geometry(page)).slots[0].width;
const calls = (page: Page, command: string) => page.evaluate((c) => window.__mock!.callsOf(c), command);

describe('layout', () => {
  it('fits the pages to the width in a centred column, 20 px from the edges and 16 px apart', async () => {
    const { page, problems, context } = await openDocument(5);
    const g = await geometry(page);
    const inner = g.clientWidth - 40;
    const height = Math.round((A4_HEIGHT_PT * inner) / A4_WIDTH_PT);
    expect(g.slots.map((s: Slot) => [s.width, s.height])).toEqual([
      [inner, height],
      [inner, height],
      [inner, height],
    ]);
    expect(g.slots.map((s: Slot) => s.top)).toEqual([20, 20 + height + 16, 20 + 2 * (height + 16)]);
    expect(g.slots[0].left).toBe(20);
    await page.screenshot({ path: screenshotPath('pages-fit.png') });
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('zooms with the keys: actual size, back to the width, a step up from it, and the whole page', async () => {
    const { page, context } = await openDocument(3);
    const widthBecomes = (width: number) =>
      page.waitForFunction((w) => document.querySelector('.page-slot')!.getBoundingClientRect().width === w, width);
    const fitted = await slotWidth(page);
    const actual = Math.round((A4_WIDTH_PT * 96) / 72);
    await page.keyboard.press('Control+1');
    await widthBecomes(actual);
    await page.keyboard.press('Control+0');
    await widthBecomes(fitted);
    // Zooming in from the fitted width goes to the next step above its percent.
    const step = [25, 33, 50, 67, 75, 90, 100, 125, 150, 175, 200, 300, 400].find((s) => s > (fitted / actual) * 100 + 0.5)!;
    await page.keyboard.press('Control+=');
    await widthBecomes(Math.round((A4_WIDTH_PT * 96 * step) / 7200));
    await page.keyboard.press('Control+9');
    await page.waitForFunction(() => {
      const area = document.querySelector('.page-area')!;
      return document.querySelector('.page-slot')!.getBoundingClientRect().height === area.clientHeight - 40;
    });
    await context.close();
  });

  it('zooms with Ctrl and the wheel and keeps the point under the pointer where it was', async () => {
    const { page, context } = await openDocument(6);
    await page.evaluate(() => {
      document.querySelector('.page-area')!.scrollTop = 900;
    });
    await page.waitForTimeout(100);
    const pointer = { x: 500, y: 400 };
    /** Where the pointer is within the document: page index and the fraction down that page. */
    const underPointer = () =>
      page.evaluate(({ x, y }) => {
        const slot = document.elementFromPoint(x, y)!.closest<HTMLElement>('.page-slot')!;
        const r = slot.getBoundingClientRect();
        return { page: Number(slot.dataset.page), fraction: (y - r.top) / r.height, width: r.width };
      }, pointer);
    const before = await underPointer();
    await page.mouse.move(pointer.x, pointer.y);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -40);
    await page.keyboard.up('Control');
    await page.waitForFunction((w) => document.querySelector('.page-slot')!.getBoundingClientRect().width > w + 50, before.width);
    const after = await underPointer();
    expect(after.page).toBe(before.page);
    expect(after.width / before.width).toBeCloseTo(Math.exp(0.4), 1);
    expect(Math.abs(after.fraction - before.fraction) * (await geometry(page)).slots[0].height).toBeLessThan(3);
    // The web view's own zoom stayed off.
    expect(await page.evaluate(() => window.visualViewport?.scale ?? 1)).toBe(1);
    await context.close();
  });
});

describe('scrolling', () => {
  it('reports the page on the probe line as the current page, and goes to pages from the menu', async () => {
    const { page, context } = await openDocument(20);
    const g = await geometry(page);
    const pitch = g.slots[1].top - g.slots[0].top;
    // The probe line a third down the view lies on page 6 (index 5).
    await page.evaluate((top) => {
      document.querySelector('.page-area')!.scrollTop = top;
    }, 20 + pitch * 5 + 10 - g.clientHeight / 3);
    await page.waitForFunction(() => window.__mock!.callsOf('set_page').some((a) => a.page === 5));

    await page.evaluate(() => window.__mock!.emit('menu', 'next-page'));
    await page.waitForFunction(
      (top) => Math.abs(document.querySelector('.page-area')!.scrollTop - top) < 2,
      20 + pitch * 6 - 16,
    );
    const pages = (await calls(page, 'set_page')).map((a) => a.page);
    expect(pages.at(-1)).toBe(6);
    await context.close();
  });
});

describe('the render loader', () => {
  it('over 300 pages never has two renders in flight, keeps at most twelve, and fetches evicted pages again', async () => {
    const { page, problems, context } = await openDocument(300, { mock: { delays: { page_render: 15 } } });
    const { slots } = await geometry(page);
    const pitch = slots[1].top - slots[0].top;
    for (let top = 0; top < pitch * 30; top += pitch * 1.5) {
      await page.evaluate((t) => {
        document.querySelector('.page-area')!.scrollTop = t;
      }, top);
      await page.waitForTimeout(50);
    }
    await page.waitForFunction(() => (window as unknown as { __inFlight: number }).__inFlight === 0);
    const rendered = await page.evaluate(() => document.querySelectorAll('img.page').length);
    expect(rendered).toBeGreaterThan(0);
    expect(rendered).toBeLessThanOrEqual(12);
    const farthest = await page.evaluate(() => document.querySelector('.page-slot[data-page="0"] img.page'));
    expect(farthest).toBeNull();

    await page.evaluate(() => {
      document.querySelector('.page-area')!.scrollTop = 0;
    });
    await page.waitForSelector('.page-slot[data-page="0"] img.page');
    // The first page's render came with the document's view: it is asked for only once evicted.
    const firstPage = (await calls(page, 'page_render')).filter((a) => a.page === 0);
    expect(firstPage).toHaveLength(1);
    expect(await page.evaluate(() => (window as unknown as { __mostInFlight: number }).__mostInFlight)).toBe(1);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('panels', () => {
  const columns = (page: Page) => page.evaluate(() => getComputedStyle(document.querySelector('.body')!).gridTemplateColumns);

  it.each([
    [900, '220px 0px 300px 0px 380px'],
    [899, '519px 0px 380px'],
  ])('in a window %i px wide lays out the columns %s', async (width, expected) => {
    const { page, context } = await openPage(served.browser(), served.url(), { viewport: { width, height: 700 } });
    await page.waitForSelector('.app .empty');
    expect(await columns(page)).toBe(expected);
    await context.close();
  });

  it('reads a stored layout held within its bounds, and stores toggles and splitter drags whole', async () => {
    const { page, context } = await openPage(served.browser(), served.url(), {
      viewport: { width: 1280, height: 700 },
      storage: { 'velkora.panels.v2': '{"sidebar":true,"inspector":"да","sidebarWidth":9000,"inspectorWidth":0}' },
    });
    await page.waitForSelector('.app .empty');
    expect(await columns(page)).toBe('320px 0px 580px 0px 380px');

    await page.keyboard.press('Control+Alt+KeyI');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.body')!).gridTemplateColumns.split(' ').length === 3);
    const splitter = (await page.locator('.splitter').boundingBox())!;
    await page.mouse.move(splitter.x + splitter.width / 2, 300);
    await page.mouse.down();
    await page.mouse.move(splitter.x - 60, 300);
    await page.mouse.up();
    expect(await columns(page)).toBe('260px 0px 1020px');
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('velkora.panels.v2')))!)).toEqual({
      sidebar: true,
      inspector: false,
      sidebarWidth: 260,
      inspectorWidth: 260,
    });
    await context.close();
  });
});
