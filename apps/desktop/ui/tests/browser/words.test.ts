/**
 * The word layer in a real browser against the mock back end: a drag over two pages selects
 * their words, Ctrl+C puts both pages' text on the clipboard with one empty line between,
 * Delete deletes them page by page, and Escape leaves redaction mode; the word editor sits on
 * its word at every zoom, and takes the keyboard whenever it opens.
 */
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { makeWord } from '../mock/fixtures';
import { openWithDocuments, servePageForTests } from './harness';

const served = servePageForTests();

/** What a recognised word of a scan carries: the inspector shows it the size and colour fields. */
const RECOGNISED = {
  ocr: true,
  font: 'VelkoraOCR',
  style: { faceId: 'pt-sans', size: 12, color: '#1a1a1a', underline: false, strike: false, similarity: null },
};

/** A page's words on two lines, numbered in reading order. */
const pageWords = (first: string[], second: string[]) =>
  [...first.map((t, i) => ({ t, x: 40 + 70 * i, y: 150 })), ...second.map((t, i) => ({ t, x: 40 + 70 * i, y: 120 }))].map(
    ({ t, x, y }, id) => makeWord(id, t, { x, y, w: 60, h: 14 }),
  );

async function openTwoPages() {
  const file = {
    pageCount: 2,
    sizes: [[300, 200], [300, 200]] as Array<[number, number]>,
    words: { 0: pageWords(['Договор', 'поставки'], ['товара']), 1: pageWords(['Акт', 'приёмки'], []) },
  };
  // The inspector shows the assistant: its switch to the text tab must not change the page
  // area's width while the drag goes on.
  const opened = await openWithDocuments(served, { '/d/акт.pdf': file }, ['/d/акт.pdf'], { viewport: { width: 1100, height: 900 } });
  await opened.page.waitForSelector('.page-slot[data-page="1"] .word');
  return opened;
}

/** The centre of a word's box on the screen. */
async function centre(page: Page, pageIndex: number, id: number) {
  const box = await page.locator(`.page-slot[data-page="${pageIndex}"] .word[data-id="${id}"]`).boundingBox();
  return { x: box!.x + box!.width / 2, y: box!.y + box!.height / 2 };
}

async function dragOverTwoPages(page: Page) {
  const from = await centre(page, 0, 1);
  const to = await centre(page, 1, 0);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
}

describe('the word layer', () => {
  it('copies a drag over two pages with one empty line between the pages', async () => {
    const { page, context, problems } = await openTwoPages();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: served.url() });
    await dragOverTwoPages(page);
    expect(await page.locator('.word.selected').count()).toBe(3);
    expect(await page.locator('[role="tab"][aria-selected="true"]').textContent()).toBe('Текст');
    await page.keyboard.press('Control+KeyC');
    await page.waitForSelector('.toast');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('поставки\nтовара\n\nАкт');
    expect(await page.locator('.toast').first().textContent()).toBe('Скопировано: 20 зн.');
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('deletes the selected words with Delete, each page after its own set_page', async () => {
    const { page, context, problems } = await openTwoPages();
    await dragOverTwoPages(page);
    await page.keyboard.press('Delete');
    await page.waitForFunction(() => window.__mock!.callsOf('delete_words').length === 2);
    const sent = await page.evaluate(() =>
      window.__mock!.calls.filter((c) => c.command === 'set_page' || c.command === 'delete_words').slice(-4),
    );
    expect(sent).toEqual([
      { command: 'set_page', args: { page: 0 } },
      { command: 'delete_words', args: { wordIds: [1, 2], page: 0 } },
      { command: 'set_page', args: { page: 1 } },
      { command: 'delete_words', args: { wordIds: [0], page: 1 } },
    ]);
    expect(await page.locator('.word.selected').count()).toBe(0);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('leaves redaction mode with Escape, the pages staying where they were all along', async () => {
    const { page, context } = await openTwoPages();
    const firstPage = () => page.locator('.page-slot[data-page="0"]').boundingBox();
    const before = await firstPage();
    await page.evaluate(() => window.__mock!.emit('menu', 'redact-area'));
    await page.waitForSelector('.page-area.redacting .redact-banner > span');
    expect(await firstPage()).toEqual(before);
    // The banner is drawn over the top of the view, where the pages are.
    const banner = (await page.locator('.redact-banner > span').boundingBox())!;
    expect(banner.height).toBeGreaterThan(0);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.page-area.redacting', { state: 'detached' });
    expect(await page.locator('.redact-banner').count()).toBe(0);
    expect(await firstPage()).toEqual(before);
    await context.close();
  });

  it('opens the word editor on its word at every zoom, its text whole', async () => {
    const file = { pageCount: 2, words: { 0: [makeWord(0, 'Смирнов', { x: 100, y: 700, w: 60, h: 12 })] } };
    const { page, context, problems } = await openWithDocuments(served, { '/d/акт.pdf': file }, ['/d/акт.pdf']);
    const word = page.locator('.page-slot[data-page="0"] .word[data-id="0"]');
    // The fit modes and 100 % by their keys, the other percentages from the zoom menu.
    const zoomTo = async ([label, key]: readonly [string, string | null]) => {
      if (key) {
        await page.keyboard.press(key);
      } else {
        await page.click('[aria-label="Масштаб"]');
        await page.getByRole('menuitem', { name: label, exact: true }).click();
      }
      await page.waitForFunction((shown) => document.querySelector('[aria-label="Масштаб"]')!.textContent === shown, label);
    };
    const misplaced: unknown[] = [];
    const zooms = [['Страница', 'Control+9'], ['По ширине', 'Control+0'], ['50 %', null], ['100 %', 'Control+1'], ['200 %', null]] as const;
    for (const zoom of zooms) {
      const [label] = zoom;
      await zoomTo(zoom);
      await word.scrollIntoViewIfNeeded();
      const drawn = (await word.boundingBox())!;
      await word.click();
      await page.waitForSelector('.word-input');
      const field = await page.evaluate(() => {
        const input = document.querySelector<HTMLInputElement>('.word-input')!;
        const box = input.getBoundingClientRect();
        const style = getComputedStyle(input);
        const inner = input.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
        return { left: box.left, middle: box.top + box.height / 2, height: box.height, whole: inner >= parseFloat(style.fontSize) * 1.15 };
      });
      const onWord = {
        left: Math.abs(field.left - drawn.x) <= 1,
        middle: Math.abs(field.middle - (drawn.y + drawn.height / 2)) <= 1,
        covers: field.height >= drawn.height - 0.5,
        whole: field.whole,
      };
      if (Object.values(onWord).some((ok) => !ok)) misplaced.push({ label, drawn, field, onWord });
      await page.keyboard.press('Escape');
      await page.waitForSelector('.word-input', { state: 'detached' });
    }
    expect(misplaced).toEqual([]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it.each([
    ['a word of a digital page', {}],
    ['a recognised word of a scan', RECOGNISED],
  ])('takes the keyboard on %s while the inspector\'s «Текст» tab has it', async (_, fields) => {
    const file = { pageCount: 1, words: { 0: [makeWord(0, 'Смирнов', { x: 100, y: 700, w: 60, h: 12, ...fields })] } };
    // The line of the replaced word is shown from a band of the page's picture, which the test
    // server does not draw: the page's problems are not read here.
    const { page, context } = await openWithDocuments(served, { '/d/акт.pdf': file }, ['/d/акт.pdf']);
    const tab = page.getByRole('tab', { name: 'Текст', exact: true });
    await tab.click();
    expect(await tab.evaluate((button) => document.activeElement === button)).toBe(true);
    await page.click('.page-slot[data-page="0"] .word[data-id="0"]');
    await page.waitForSelector('.word-input');
    await page.keyboard.type('Иванов');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__mock!.callsOf('replace_word').length === 1);
    expect(await page.evaluate(() => window.__mock!.callsOf('replace_word')[0].text)).toBe('Иванов');
    await context.close();
  });

  it('leaves the keyboard in the inspector\'s size field while the size typed there applies', async () => {
    const word = makeWord(0, 'Смирнов', { x: 100, y: 700, w: 60, h: 12, ...RECOGNISED });
    const { page, context, problems } = await openWithDocuments(served, { '/d/скан.pdf': { pageCount: 1, words: { 0: [word] } } }, ['/d/скан.pdf']);
    await page.click('.page-slot[data-page="0"] .word[data-id="0"]');
    await page.waitForSelector('.word-input');
    await page.click('#style-size');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('14');
    await page.waitForFunction(() => window.__mock!.callsOf('replace_word').length === 2);
    const sizes = await page.evaluate(() => window.__mock!.callsOf('replace_word').map((args) => (args.style as { size: number }).size));
    expect(sizes).toEqual([1, 14]);
    const where = await page.evaluate(() => [document.activeElement?.id, document.querySelector<HTMLInputElement>('.word-input')?.value]);
    expect(where).toEqual(['style-size', 'Смирнов']);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('opens the program\'s menu for the Menu key and Shift+F10: the page\'s, the selection\'s, the edited word\'s', async () => {
    const { page, context, problems } = await openTwoPages();
    // Whether the window's key handlers let the key's own menu come (the web view's).
    await page.evaluate(() => {
      const w = window as unknown as { __menuKeyKept: boolean[] };
      w.__menuKeyKept = [];
      window.addEventListener('keydown', (event) => {
        if (event.key === 'ContextMenu' || event.key === 'F10') w.__menuKeyKept.push(!event.defaultPrevented);
      });
    });
    const menuLabels = async (key: string) => {
      await page.keyboard.press(key);
      await page.waitForSelector('.popover [role="menuitem"]');
      const labels = await page.locator('.popover [role="menuitem"]').evaluateAll((items) =>
        items.map((item) => item.firstChild?.textContent ?? ''),
      );
      await page.keyboard.press('Escape');
      await page.waitForSelector('.popover', { state: 'detached' });
      return labels;
    };
    const blank = (await page.locator('.page-slot[data-page="0"]').boundingBox())!;
    await page.mouse.click(blank.x + blank.width / 2, blank.y + blank.height - 10);
    expect(await menuLabels('Shift+F10')).toEqual(['Повернуть страницу по часовой', 'Повернуть против часовой', 'Показать миниатюры']);
    await dragOverTwoPages(page);
    expect((await menuLabels('ContextMenu')).slice(0, 2)).toEqual(['Копировать', 'Удалить выделенное']);
    await page.keyboard.press('Escape');
    await page.click(`.page-slot[data-page="0"] .word[data-id="0"]`);
    await page.waitForSelector('.word-input');
    expect((await menuLabels('Shift+F10')).slice(0, 3)).toEqual(['Править слово…', 'Копировать слово', 'Найти «Договор»']);
    expect(await page.locator('.word-input').count()).toBe(1);
    expect(await page.evaluate(() => (window as unknown as { __menuKeyKept: boolean[] }).__menuKeyKept)).toEqual([false, false, false]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it.each([
    ['turned a quarter clockwise', -90, { w: 14, h: 84 }],
    ['turned a quarter counter-clockwise', 90, { w: 14, h: 84 }],
    ['upside down', 180, { w: 84, h: 14 }],
  ])('opens the word editor along a word %s, at the size of its line', async (_, angle, size) => {
    const word = makeWord(0, 'Пусконаладочные', { x: 200, y: 500, ...size, angle, ...RECOGNISED });
    const { page, context, problems } = await openWithDocuments(served, { '/d/скан.pdf': { pageCount: 1, words: { 0: [word] } } }, ['/d/скан.pdf']);
    const box = page.locator('.page-slot[data-page="0"] .word[data-id="0"]');
    // The turn of an element on the screen, in degrees, and the middle and sides of its box there.
    const drawn = (selector: string) =>
      page.evaluate((which) => {
        const element = document.querySelector<HTMLElement>(which)!;
        const turned = (e: HTMLElement | null): number => {
          if (!e) return 0;
          const m = new DOMMatrix(getComputedStyle(e).transform === 'none' ? undefined : getComputedStyle(e).transform);
          return Math.round((Math.atan2(m.b, m.a) * 180) / Math.PI) + turned(e.parentElement);
        };
        const r = element.getBoundingClientRect();
        return { turn: (turned(element) + 360) % 360, x: r.left + r.width / 2, y: r.top + r.height / 2, width: r.width, height: r.height };
      }, selector);
    const shown = await drawn('.page-slot[data-page="0"] .word[data-id="0"]');
    await box.click();
    await page.waitForSelector('.word-input');
    const field = await drawn('.word-input');
    const fontPx = await page.locator('.word-input').evaluate((input) => parseFloat(getComputedStyle(input).fontSize));
    // The word's own height is its line's: the narrow side of its box.
    const lineHeightPx = Math.min(shown.width, shown.height);
    expect({
      turn: field.turn,
      onWord: Math.abs(field.x - shown.x) <= 1 && Math.abs(field.y - shown.y) <= 1,
      alongWord: (field.height > field.width) === (shown.height > shown.width),
      fontPx: Math.round(fontPx),
    }).toEqual({ turn: shown.turn, onWord: true, alongWord: true, fontPx: Math.round(Math.max(lineHeightPx * 0.75, 10)) });
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});
