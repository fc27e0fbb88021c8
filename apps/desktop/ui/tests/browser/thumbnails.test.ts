/**
 * The sidebar's thumbnails in a real browser against the mock back end: selection with plain,
 * Shift and Ctrl clicks, the drag threshold, drops and autoscroll, the context menu, the
 * refused deletion of every page, the page field after a drop, the list as one Tab stop, and the
 * lazy loader measured against the laid-out list.
 */
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { MockFile } from '../mock/backend';
import { countInFlight, openWithDocuments, screenshotPath, servePageForTests, type OpenOptions } from './harness';

const served = servePageForTests();

/** Wide, low pages give short thumbnails, so that many fit the list at once. */
const shortPages = (pageCount: number): MockFile => ({ pageCount, sizes: Array(pageCount).fill([842, 240]) });

const PANELS = { 'velkora.panels.v2': JSON.stringify({ sidebar: true, inspector: false }) };

async function openThumbnails(file: MockFile, options: OpenOptions = {}) {
  const opened = await openWithDocuments(served, { '/d/отчёт.pdf': file }, ['/d/отчёт.pdf'], {
    viewport: { width: 1100, height: 860 },
    storage: PANELS,
    ...options,
  });
  const { page } = opened;
  await page.evaluate(() => {
    const bump = (_: unknown, b: NonNullable<typeof window.__mock>) => b.updateActive((v) => ({ ...v, revision: v.revision + 1 }));
    window.__mock!.handle('reorder_pages', bump).handle('rotate_page', bump).handle('delete_pages', bump);
  });
  return opened;
}

const thumb = (page: Page, index: number) => page.locator(`.thumb[data-page="${index}"]`);

async function centreOf(page: Page, index: number) {
  const box = (await thumb(page, index).boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

const marked = (page: Page) =>
  page.evaluate(() => [...document.querySelectorAll<HTMLElement>('.thumb.selected')].map((t) => Number(t.dataset.page)));
const currentThumb = (page: Page) =>
  page.evaluate(() => Number(document.querySelector<HTMLElement>('.thumb[aria-current="page"]')!.dataset.page));
const calls = (page: Page, command: string) => page.evaluate((c) => window.__mock!.callsOf(c), command);

/** Waits until the page area has stopped scrolling to a page: it reports the pages it passes. */
async function pageAreaSettled(page: Page): Promise<void> {
  let last = -1;
  for (;;) {
    await page.waitForTimeout(150);
    const top = await page.evaluate(() => document.querySelector('.page-area')!.scrollTop);
    if (top === last) return;
    last = top;
  }
}

/** The pages that Backspace deletes: the selection, as the program receives it. */
async function deletedByBackspace(page: Page): Promise<unknown> {
  const before = (await calls(page, 'delete_pages')).length;
  await page.keyboard.press('Backspace');
  await page.waitForFunction((n) => window.__mock!.callsOf('delete_pages').length > n, before);
  return (await calls(page, 'delete_pages')).at(-1);
}

describe('selection', () => {
  it('selects with plain, Shift and Ctrl clicks; a single selection carries no mark', async () => {
    // Pages of A4 keep the page view's current page where a click puts it.
    const { page, problems, context } = await openThumbnails({ pageCount: 6 });
    await thumb(page, 1).click();
    await page.waitForFunction(() => window.__mock!.callsOf('set_page').some((a) => a.page === 1));
    await pageAreaSettled(page);
    expect(await currentThumb(page)).toBe(1);
    expect(await marked(page)).toEqual([]);

    await thumb(page, 4).click({ modifiers: ['Shift'] });
    expect(await marked(page)).toEqual([1, 2, 3, 4]);
    expect(await currentThumb(page)).toBe(1);

    await thumb(page, 2).click({ modifiers: ['Control'] });
    expect(await marked(page)).toEqual([1, 3, 4]);
    // Ctrl moved the anchor to page index 2, so Shift now reaches from there.
    await thumb(page, 0).click({ modifiers: ['Shift'] });
    expect(await marked(page)).toEqual([0, 1, 2]);
    expect(await deletedByBackspace(page)).toEqual({ pages: [0, 1, 2] });

    await thumb(page, 5).click();
    await pageAreaSettled(page);
    await thumb(page, 5).click({ modifiers: ['Control'] });
    expect(await deletedByBackspace(page)).toEqual({ pages: [5] });
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('refuses to delete every page without asking the program', async () => {
    const { page, context } = await openThumbnails(shortPages(3));
    await thumb(page, 0).click();
    await page.keyboard.press('Control+KeyA');
    expect(await marked(page)).toEqual([0, 1, 2]);
    await page.keyboard.press('Backspace');
    await page.waitForSelector('.toast.error:has-text("Нельзя удалить все страницы документа")');
    expect(await calls(page, 'delete_pages')).toEqual([]);
    await context.close();
  });
});

describe('the context menu', () => {
  const menuLabels = (page: Page) => page.locator('.popover [role="menuitem"]').allTextContents();

  it('acts on the selection it was opened in, else on the clicked page alone', async () => {
    const { page, problems, context } = await openThumbnails(shortPages(6));
    await thumb(page, 0).click();
    await thumb(page, 2).click({ modifiers: ['Shift'] });
    await thumb(page, 1).click({ button: 'right' });
    expect((await menuLabels(page)).slice(0, 2)).toEqual(['Удалить страницы (3)Backspace', 'Извлечь страницы (3) в новый файл…']);
    await page.screenshot({ path: screenshotPath('thumbnail-menu.png') });
    await page.keyboard.press('Escape');

    await thumb(page, 4).click({ button: 'right' });
    expect((await menuLabels(page)).slice(0, 2)).toEqual(['Удалить страницуBackspace', 'Извлечь страницу в новый файл…']);
    expect(await marked(page)).toEqual([]);
    await page.locator('.popover [role="menuitem"]:has-text("Повернуть по часовой")').click();
    await page.waitForFunction(() => window.__mock!.callsOf('rotate_page').length === 1);
    expect(await calls(page, 'rotate_page')).toEqual([{ page: 4, delta: 90 }]);
    // The clicked page became the selection: Backspace now deletes it alone.
    await thumb(page, 4).focus();
    expect(await deletedByBackspace(page)).toEqual({ pages: [4] });
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  // The window draws the overlay scrollbars of a scrolled box over whatever lies above it: the
  // boxes beneath the menu, and beneath a dialog, hold still while it is open.
  it('holds the scrolled boxes beneath it, and beneath the settings, where they were', async () => {
    const { page, problems, context } = await openThumbnails(shortPages(40));
    const boxes = ['.page-area', '.sidebar .scroll'];
    const held = () =>
      page.evaluate(
        (selectors) =>
          selectors.map((s): [string, number] => [getComputedStyle(document.querySelector(s)!).overflowY, Math.round(document.querySelector(s)!.scrollTop)]),
        boxes,
      );
    await thumb(page, 30).click({ button: 'right' });
    await page.waitForSelector('.popover[role="menu"]');
    const [[, area], [, list]] = await held();
    expect([await held(), list > 0]).toEqual([[['hidden', area], ['hidden', list]], true]);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.popover', { state: 'detached' });
    expect(await held()).toEqual([['auto', area], ['auto', list]]);

    await page.evaluate(() => window.__mock!.emit('menu', 'settings'));
    await page.waitForSelector('.modal-back');
    expect(await held()).toEqual([['hidden', area], ['hidden', list]]);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.modal-back', { state: 'detached' });
    expect(await held()).toEqual([['auto', area], ['auto', list]]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('offers no deletion of the only page', async () => {
    const { page, context } = await openThumbnails(shortPages(1));
    await thumb(page, 0).click({ button: 'right' });
    expect(await page.locator('.popover [role="menuitem"]').first().isDisabled()).toBe(true);
    await context.close();
  });
});

describe('dragging', () => {
  /** Waits until every thumbnail shows its picture, so that none moves while the pointer drags. */
  const allPictures = (page: Page, count: number) =>
    page.waitForFunction((n) => document.querySelectorAll('.thumb img.pic').length === n, count);
  const dragging = (page: Page) =>
    page.evaluate(() => ({
      body: document.body.classList.contains('dragging-page'),
      thumbs: [...document.querySelectorAll<HTMLElement>('.thumb.dragging')].map((t) => Number(t.dataset.page)),
    }));

  it('starts at 6 px; a shorter press is a click', async () => {
    const { page, context } = await openThumbnails(shortPages(6));
    await allPictures(page, 6);
    const at = await centreOf(page, 2);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x + 3, at.y + 4);
    expect(await dragging(page)).toEqual({ body: false, thumbs: [] });
    await page.mouse.up();
    await page.waitForFunction(() => window.__mock!.callsOf('set_page').some((a) => a.page === 2));

    const centre = await centreOf(page, 0);
    const from = { x: Math.round(centre.x), y: Math.round(centre.y) };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x, from.y + 6);
    expect(await dragging(page)).toEqual({ body: true, thumbs: [0] });
    const ghost = await page.evaluate(() => {
      const style = document.querySelector<HTMLElement>('.drag-ghost')!.style;
      return [parseFloat(style.left), parseFloat(style.top)];
    });
    expect(ghost).toEqual([from.x + 14, from.y + 6 + 14]);
    // Dropped where it was (before the next page) it moves nowhere.
    await page.mouse.up();
    expect(await dragging(page)).toEqual({ body: false, thumbs: [] });
    expect(await page.locator('.drag-ghost').count()).toBe(0);
    expect(await calls(page, 'reorder_pages')).toEqual([]);
    await context.close();
  });

  it('inserts the dragged page where it is dropped, counted without the page itself', async () => {
    const { page, problems, context } = await openThumbnails(shortPages(6));
    await allPictures(page, 6);
    const dragTo = async (from: number, to: (page: Page) => Promise<{ x: number; y: number }>) => {
      const start = await centreOf(page, from);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x, start.y + 10, { steps: 2 });
      const end = await to(page);
      await page.mouse.move(end.x, end.y, { steps: 4 });
    };
    const upperHalfOf = (index: number) => async (p: Page) => {
      const { x, box } = await centreOf(p, index);
      return { x, y: box.y + box.height / 4 };
    };

    await dragTo(0, upperHalfOf(3));
    expect(await page.evaluate(() => document.querySelector<HTMLElement>('.thumb.drop-before')?.dataset.page)).toBe('3');
    await page.mouse.up();
    await page.waitForFunction(() => window.__mock!.callsOf('reorder_pages').length === 1);
    expect((await calls(page, 'reorder_pages'))[0]).toEqual({ order: [1, 2, 0, 3, 4, 5] });

    // At its own place or right after it, nothing is sent.
    for (const target of [2, 3]) {
      await dragTo(2, upperHalfOf(target));
      await page.mouse.up();
    }
    expect(await calls(page, 'reorder_pages')).toHaveLength(1);

    await dragTo(1, async (p) => {
      const { x, box } = await centreOf(p, 5);
      return { x, y: box.y + box.height + 4 };
    });
    expect(await page.locator('.drop-end').count()).toBe(1);
    await page.mouse.up();
    await page.waitForFunction(() => window.__mock!.callsOf('reorder_pages').length === 2);
    expect((await calls(page, 'reorder_pages'))[1]).toEqual({ order: [0, 2, 3, 4, 5, 1] });
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('scrolls the list by 12 px per move within 30 px of its edges', async () => {
    const { page, context } = await openThumbnails(shortPages(40));
    const list = (await page.locator('.sidebar .scroll').boundingBox())!;
    const scrollTop = () => page.evaluate(() => document.querySelector('.sidebar .scroll')!.scrollTop);
    const start = await centreOf(page, 1);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x, start.y + 10);
    const nearBottom = list.y + list.height - 20;
    for (let i = 0; i < 3; i += 1) await page.mouse.move(start.x + i, nearBottom);
    expect(await scrollTop()).toBe(36);
    await page.mouse.move(start.x, list.y + 40);
    expect(await scrollTop()).toBe(36);
    await page.mouse.move(start.x, list.y + 20);
    expect(await scrollTop()).toBe(24);
    await page.mouse.up();
    await context.close();
  });
});

describe('after a drop', () => {
  it('names the page the view shows in the page field, wherever the current page has gone', async () => {
    const { page, problems, context } = await openThumbnails({ pageCount: 8 });
    // As the program does: the current page follows its page to its new place, the layout changes.
    await page.evaluate(() =>
      window.__mock!.handle('reorder_pages', (args, b) =>
        b.updateActive((v) => {
          const order = args.order as number[];
          return { ...v, page: order.indexOf(v.page), layout: v.layout + 1, revision: v.revision + 1, note: 'порядок страниц изменён' };
        }),
      ),
    );
    const field = () => page.locator('.toolbar .zone.middle [aria-label="Номер страницы"]').inputValue();
    // The page across the line a third down the view, which the view counts as current.
    const pageShown = () =>
      page.evaluate(() => {
        const area = document.querySelector('.page-area')!;
        const probe = area.getBoundingClientRect().top + area.clientHeight / 3;
        const slot = [...document.querySelectorAll<HTMLElement>('.page-area .page-slot')].find((s) => {
          const r = s.getBoundingClientRect();
          return r.top <= probe && r.bottom > probe;
        });
        return String(Number(slot!.dataset.page) + 1);
      });
    const drop = async (from: number, before: number) => {
      await thumb(page, before).scrollIntoViewIfNeeded();
      await thumb(page, from).scrollIntoViewIfNeeded();
      const start = await centreOf(page, from);
      const { x, box } = await centreOf(page, before);
      const count = (await calls(page, 'reorder_pages')).length;
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x, start.y + 10, { steps: 2 });
      await page.mouse.move(x, box.y + box.height / 4, { steps: 4 });
      await page.mouse.up();
      await page.waitForFunction((n) => window.__mock!.callsOf('reorder_pages').length === n + 1, count);
      // The status comes once the new view is in.
      await page.waitForSelector('.toast:has-text("порядок страниц изменён")');
      await pageAreaSettled(page);
    };
    // The field comes to name the page shown once the new layout is laid out.
    const fieldSays = (text: string) =>
      page.waitForFunction((wanted) => document.querySelector<HTMLInputElement>('.toolbar .zone.middle [aria-label="Номер страницы"]')!.value === wanted, text);
    // At the top: the third page dragged before the first, which is current and goes second.
    await drop(2, 0);
    await fieldSays('1');
    expect([await field(), await pageShown()]).toEqual(['1', '1']);
    // Deeper: the view on the fifth page, which is dragged before the fourth.
    await page.evaluate(() => {
      const area = document.querySelector('.page-area')!;
      area.scrollTop += document.querySelector('.page-slot[data-page="4"]')!.getBoundingClientRect().top - area.getBoundingClientRect().top - 16;
    });
    await fieldSays('5');
    await drop(4, 3);
    await fieldSays('5');
    expect([await field(), await pageShown()]).toEqual(['5', '5']);
    // The program hears of it too.
    await page.waitForFunction(() => window.__mock!.activeView!.page === 4);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

/**
 * Does `act`, then waits until the page area's scroll has ended and page `index` is current in
 * the list and for the program. While the view scrolls the current page passes the pages between.
 */
async function settlesOn(page: Page, index: number, act: () => Promise<void>): Promise<void> {
  await page.evaluate(() => {
    const seen = window as unknown as { __scrollEnded: boolean };
    seen.__scrollEnded = false;
    document.querySelector('.page-area')!.addEventListener('scrollend', () => (seen.__scrollEnded = true), { once: true });
  });
  await act();
  await page.waitForFunction(
    (wanted) =>
      (window as unknown as { __scrollEnded: boolean }).__scrollEnded &&
      window.__mock!.activeView!.page === wanted &&
      document.querySelector('.thumb[aria-current="page"]')?.getAttribute('data-page') === String(wanted),
    index,
  );
}

describe('the keyboard', () => {
  it('reaches the thumbnails as one Tab stop, the current page first, and moves between them with the arrows', async () => {
    // Pages tall enough that the one scrolled to the top holds the view's probe line a third
    // down, and so stays current once the scroll ends.
    const { page, problems, context } = await openThumbnails({ pageCount: 106, sizes: Array(106).fill([842, 360]) });
    await thumb(page, 20).waitFor();
    await settlesOn(page, 2, () => page.click('.thumb[data-page="2"]'));
    // From the control before the list, Tab goes to the current page's thumbnail and the next Tab leaves the list.
    await page.locator('.sidebar .thumb[data-page="2"]').evaluate((element) => (element as HTMLElement).blur());
    const stops = await page.evaluate(() => [...document.querySelectorAll('.sidebar .thumb')].filter((t) => (t as HTMLElement).tabIndex >= 0).length);
    expect(stops).toBe(1);
    const focusedThumb = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.closest('.thumb')?.getAttribute('data-page') ?? null);
    await page.locator('.sidebar').evaluate((sidebar) => {
      const before = [...sidebar.querySelectorAll<HTMLElement>('button, select, [tabindex="0"]')].find((e) => !e.closest('.scroll'));
      before!.focus();
    });
    await page.keyboard.press('Tab');
    expect(await focusedThumb()).toBe('2');
    for (const [key, expected] of [['ArrowDown', '3'], ['ArrowDown', '4'], ['ArrowUp', '3'], ['End', '105'], ['Home', '0']] as const) {
      await page.keyboard.press(key);
      expect(await focusedThumb()).toBe(expected);
    }
    await page.keyboard.press('ArrowDown');
    await settlesOn(page, 1, () => page.keyboard.press('Enter'));
    await page.keyboard.press('Tab');
    expect(await focusedThumb()).toBeNull();
    await page.keyboard.press('Shift+Tab');
    expect(await focusedThumb()).toBe('1');
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('the thumbnail loader', () => {
  /** The thumbnails that lie within 200 px of the list's visible part, as laid out now. */
  const nearPages = (page: Page) =>
    page.evaluate(() => {
      const list = document.querySelector('.sidebar .scroll')!.getBoundingClientRect();
      return [...document.querySelectorAll<HTMLElement>('.thumb')]
        .filter((t) => {
          const box = t.getBoundingClientRect();
          return box.bottom > list.top - 200 && box.top < list.bottom + 200;
        })
        .map((t) => Number(t.dataset.page));
    });
  const requested = async (page: Page) => (await calls(page, 'page_thumbnail')).map((a) => Number(a.page));
  /** Waits until no thumbnail is asked for during a while. */
  async function settled(page: Page): Promise<number[]> {
    let seen = -1;
    for (;;) {
      await page.waitForTimeout(250);
      const now = await requested(page);
      if (now.length === seen) return now;
      seen = now.length;
    }
  }

  const mostInFlight = (page: Page) => page.evaluate(() => (window as unknown as { __mostInFlight: number }).__mostInFlight);

  it('fetches the pages near the visible part one at a time, nearest to the current page first', async () => {
    const { page, problems, context } = await openThumbnails({ pageCount: 50 }, { mock: { delays: { page_thumbnail: 15 } } });
    await countInFlight(page, 'page_thumbnail');
    const first = await settled(page);
    expect(first).toEqual(await nearPages(page));
    expect(first.length).toBeLessThan(10);

    // Scrolled half way down, the pages there come, and nothing between.
    await page.evaluate(() => {
      const list = document.querySelector('.sidebar .scroll')!;
      list.scrollTop = list.scrollHeight / 2;
    });
    const afterScroll = (await settled(page)).slice(first.length);
    const near = await nearPages(page);
    expect(afterScroll).toEqual(near);
    expect(Math.min(...near)).toBeGreaterThan(20);

    // A new version fetches what is visible again.
    await page.evaluate(() => {
      document.querySelector('.sidebar .scroll')!.scrollTop = 0;
    });
    expect(await settled(page)).toHaveLength(first.length + afterScroll.length);
    await page.evaluate(() => window.__mock!.emit('menu', 'rotate-cw'));
    const afterRotation = (await settled(page)).slice(first.length + afterScroll.length);
    expect(afterRotation).toEqual(await nearPages(page));
    expect(afterRotation[0]).toBe(0);
    expect(await mostInFlight(page)).toBe(1);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('asks for a failing page once until it has left the visible part and come back', async () => {
    const { page, problems, context } = await openThumbnails(
      { pageCount: 50 },
      { mock: { failures: { page_thumbnail: 'Миниатюра не получена' } } },
    );
    const first = await settled(page);
    expect(first).toEqual(await nearPages(page));
    await page.waitForTimeout(500);
    expect(await requested(page)).toEqual(first);
    expect(await thumb(page, 0).locator('.pic.wait').textContent()).toBe('…');
    expect(await page.locator('.toast').count()).toBe(0);

    await page.evaluate(() => {
      document.querySelector('.sidebar .scroll')!.scrollTop = 1e6;
    });
    await settled(page);
    await page.evaluate(() => {
      document.querySelector('.sidebar .scroll')!.scrollTop = 0;
    });
    const again = (await settled(page)).filter((p) => p === 0);
    expect(again).toHaveLength(2);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});
