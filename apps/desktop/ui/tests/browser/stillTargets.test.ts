/**
 * Targets that must stay under the pointer: the boxes of the buttons a user clicks, read before
 * and after a change of what is shown around them, and hints that must read whole.
 */
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { makeProfile } from '../mock/assistant';
import { makeWord } from '../mock/fixtures';
import { makeDevice, makeSource } from '../mock/scanning';
import { openPage, openWithDocuments, screenshotPath, servePageForTests } from './harness';

const served = servePageForTests();

/** The boxes of the elements that `selectors` find (the first of each), rounded to whole pixels. */
const boxesOf = (page: Page, selectors: readonly string[]) =>
  Promise.all(
    selectors.map(async (selector) => {
      const box = await page.locator(selector).first().boundingBox();
      return box ? [selector, ...[box.x, box.y, box.width, box.height].map(Math.round)] : [selector, null];
    }),
  );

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

const MIDDLE_BUTTONS = [
  '[aria-label="Открыть"]',
  '[aria-label="Печать"]',
  '[aria-label="Сравнить"]',
  '[aria-label="Предыдущая страница"]',
  '[aria-label="Номер страницы"]',
  '[aria-label="Следующая страница"]',
  '[aria-label="Масштаб"]',
  '[aria-label="Отменить"]',
  '[aria-label="Повернуть страницу"]',
].map((control) => `.toolbar .zone.middle ${control}`);

describe('the toolbar from tab to tab', () => {
  it('keeps its buttons in place between a digital document, a scan that can be enhanced and a long document', async () => {
    const files = { '/d/отчёт.pdf': { pageCount: 10 }, '/d/скан.pdf': { pageCount: 2 }, '/d/книга.pdf': { pageCount: 106 } };
    const { page, problems, context } = await openWithDocuments(served, files, Object.keys(files));
    await page.click('.doctab:has-text("скан.pdf")');
    await page.waitForFunction(() => document.querySelector('.doctab.active .name')?.textContent === 'скан.pdf');
    await page.evaluate(() => {
      window.__mock!.updateActive((v) => ({ ...v, enhance: { ...v.enhance, available: true } }));
      window.__mock!.emit('enhance-progress', {});
    });
    await page.waitForSelector('.zone.middle [aria-label="Улучшить файл"]');
    const placed: Record<string, unknown> = {};
    for (const name of ['отчёт.pdf', 'скан.pdf', 'книга.pdf', 'отчёт.pdf']) {
      await page.click(`.doctab:has-text("${name}")`);
      await page.waitForFunction((shown) => document.querySelector('.doctab.active .name')?.textContent === shown, name);
      await page.waitForFunction(
        (count) => document.querySelector('.page-field > span')?.textContent === `из ${count}`,
        files[`/d/${name}` as keyof typeof files].pageCount,
      );
      placed[name] = await boxesOf(page, MIDDLE_BUTTONS);
    }
    expect(placed['скан.pdf']).toEqual(placed['отчёт.pdf']);
    expect(placed['книга.pdf']).toEqual(placed['отчёт.pdf']);
    expect(await page.locator('.toolbar .zone.middle [aria-label="Улучшить файл"]').count()).toBe(0);
    expect(await page.locator('.toolbar .zone.middle [aria-label="Ещё"]').count()).toBe(0);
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

  it('gives way to the words under it while the pointer is near it and while an area is drawn', async () => {
    const line = [makeWord(0, 'Этот', { x: 200, y: 780, w: 40, h: 14 }), makeWord(1, 'проект', { x: 250, y: 780, w: 60, h: 14 })];
    const { page, problems, context } = await openWithDocuments(served, { '/d/акт.pdf': { pageCount: 2, words: { 0: line } } }, ['/d/акт.pdf']);
    await page.evaluate(() => window.__mock!.emit('menu', 'redact-area'));
    const hint = page.locator('.redact-banner > span');
    await hint.waitFor();
    const opacity = () => hint.evaluate((element) => getComputedStyle(element).opacity);
    const settledAt = (value: string) => page.waitForFunction((wanted) => getComputedStyle(document.querySelector('.redact-banner > span')!).opacity === wanted, value);
    // The line stands under the hint: the view is scrolled so that the words' top meets its middle.
    const [hintBox, wordBox] = [(await hint.boundingBox())!, (await page.locator('.page-slot[data-page="0"] .word[data-id="0"]').boundingBox())!];
    await page.evaluate((by) => (document.querySelector('.page-area')!.scrollTop += by), wordBox.y - (hintBox.y + hintBox.height / 2));
    const words = (await page.locator('.page-slot[data-page="0"] .word[data-id="1"]').boundingBox())!;
    const under = (await hint.boundingBox())!;
    expect(words.y < under.y + under.height && words.y + words.height > under.y).toBe(true);
    await page.mouse.move(20, 600);
    expect(await opacity()).toBe('1');

    await page.mouse.move(words.x + words.width / 2, words.y + words.height / 2, { steps: 4 });
    await settledAt('0');
    await page.mouse.move(words.x - 40, words.y + 300, { steps: 4 });
    await settledAt('1');
    await page.mouse.down();
    await page.mouse.move(words.x + words.width + 20, words.y + 320, { steps: 4 });
    await page.waitForSelector('.redact-box');
    await settledAt('0');
    await page.mouse.move(words.x + words.width + 40, words.y + 340, { steps: 2 });
    expect(await opacity()).toBe('0');
    await page.mouse.up();
    await settledAt('1');
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

const PROFILE = makeProfile({ model: 'qwen', baseUrl: 'https://models.example.ru/v1' });
const ASSISTANT_SETTINGS = {
  settings: { profiles: [PROFILE], active: PROFILE.id, consents: [] },
  hasKey: { [PROFILE.id]: false },
  forbidCustom: false,
  fields: [],
};
const PROFILE_FIELDS = ['.ai-settings input[type="password"]', '.ai-settings input[list="ai-model-list"]', '.ai-settings button.primary'];

describe('the assistant settings', () => {
  it('keep the key and model fields in place when a notice or the plain-http warning shows, and drop the hint to choose once chosen', async () => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), {
      mock: { answers: { ai_settings_get: ASSISTANT_SETTINGS, ai_models: ['qwen'] } },
    });
    await page.evaluate(() => window.__mock!.emit('menu', 'settings'));
    await page.click('.modal [role="tab"]:has-text("ИИ Ассистент")');
    await page.locator(PROFILE_FIELDS[1]).waitFor();
    const still = await boxesOf(page, PROFILE_FIELDS);
    await page.click('.ai-settings button:has-text("Выбрать…")');
    await page.waitForSelector('.popover [role="menuitem"]');
    expect(await page.locator('.ai-settings [role="status"]').textContent()).toBe('Моделей на сервере: 1 — выберите в списке');
    expect(await boxesOf(page, PROFILE_FIELDS)).toEqual(still);
    await page.click('.popover [role="menuitem"]:has-text("qwen")');
    expect(await page.locator('.ai-settings [role="status"]').textContent()).toBe('');
    expect(await boxesOf(page, PROFILE_FIELDS)).toEqual(still);
    await page.fill('.ai-settings input[placeholder="https://…/v1"]', 'http://192.168.0.9:8000/v1');
    await page.waitForSelector('.ai-settings .note.bad:has-text("Без шифрования")');
    const warned = await boxesOf(page, PROFILE_FIELDS);
    expect(warned.slice(0, 2)).toEqual(still.slice(0, 2));
    await page.screenshot({ path: screenshotPath('assistant-plain-http.png') });
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('the dialogs', () => {
  it('keep one size: the settings in every section, the merge dialog as files are added', async () => {
    const { page, problems, context } = await openWithDocuments(served, { '/d/а.pdf': { pageCount: 1 }, '/d/б.pdf': { pageCount: 1 } }, [
      '/d/а.pdf',
      '/d/б.pdf',
    ], { mock: { answers: { ai_settings_get: ASSISTANT_SETTINGS } } });
    await page.evaluate(() => window.__mock!.emit('menu', 'settings'));
    await page.waitForSelector('.modal [role="tab"]');
    const sections = await page.locator('.modal [role="tab"]').allTextContents();
    const sizes: unknown[] = [];
    for (const section of sections) {
      await page.click(`.modal [role="tab"]:has-text("${section}")`);
      await page.waitForSelector(`.modal[aria-label="Настройки — ${section}"]`);
      sizes.push(await boxesOf(page, ['.modal', '.modal [role="tab"]']));
    }
    expect(sizes.filter((size) => JSON.stringify(size) !== JSON.stringify(sizes[0]))).toEqual([]);
    await page.keyboard.press('Escape');

    await page.evaluate(() => window.__mock!.emit('menu', 'merge'));
    await page.waitForSelector('.modal.merge-dialog');
    const merge = ['.modal.merge-dialog', '.merge-dialog button.primary', '.merge-dialog .merge-add button'];
    const one = await boxesOf(page, merge);
    await page.selectOption('.merge-dialog select[aria-label="Добавить открытую вкладку"]', { label: 'а.pdf' });
    await page.waitForFunction(() => document.querySelectorAll('.merge-list .merge-name').length === 2);
    expect(await boxesOf(page, merge)).toEqual(one);
    await page.evaluate(() => window.__mock!.openAnswers.push(['/d/в.pdf', '/d/г.pdf', '/d/д.pdf']));
    await page.click('.merge-dialog button:has-text("Добавить файлы…")');
    await page.waitForFunction(() => document.querySelectorAll('.merge-list .merge-name').length === 5);
    expect(await boxesOf(page, merge)).toEqual(one);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('keep the scan dialog\'s size when «По адресу…» opens, and its links in place when «Откуда» changes', async () => {
    const devices = {
      devices: [makeDevice('escl:http://192.168.1.20/eSCL', {
        name: 'Офисное МФУ',
        sources: [makeSource('platen', { label: 'Стекло' }), makeSource('feeder', { label: 'Автоподатчик', feeder: true })],
      })],
      note: null,
    };
    const { page, problems, context } = await openPage(served.browser(), served.url(), { mock: { answers: { scan_devices: devices } } });
    await page.evaluate(() => window.__mock!.emit('menu', 'scan'));
    await page.waitForSelector('.scan-dialog #scan-source');
    const links = ['.modal.scan-dialog', '.scan-dialog button:has-text("Искать снова")', '.scan-dialog button.primary'];
    const still = await boxesOf(page, [...links, '.scan-dialog button:has-text("По адресу…")']);
    await page.selectOption('#scan-source', 'platen');
    expect(await boxesOf(page, [...links, '.scan-dialog button:has-text("По адресу…")'])).toEqual(still);
    await page.click('.scan-dialog button:has-text("По адресу…")');
    await page.waitForFunction(() => document.activeElement?.id === 'scan-address');
    expect(await boxesOf(page, links)).toEqual(still.slice(0, links.length));
    await page.screenshot({ path: screenshotPath('scan-address.png') });
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('keep the scan dialog\'s size and buttons when the scanned pages arrive, whatever their proportions', async () => {
    const devices = { devices: [makeDevice('escl:http://192.168.1.20/eSCL', { name: 'Офисное МФУ' })], note: null };
    const { page, problems, context } = await openPage(served.browser(), served.url(), { mock: { answers: { scan_devices: devices } } });
    // Each scan brings pages whose previews are an A4 page, a receipt and a landscape sheet.
    await page.evaluate(() => {
      const preview = (width: number, height: number) => {
        const canvas = document.createElement('canvas');
        [canvas.width, canvas.height] = [width, height];
        const drawing = canvas.getContext('2d')!;
        drawing.fillStyle = '#d62876';
        drawing.fillRect(0, 0, width, height);
        return canvas.toDataURL('image/png');
      };
      let scans = 0;
      window.__mock!.handle('scan_run', () => {
        scans += 1;
        const shapes = [[210, 297], [80, 600], [297, 210]];
        const pages = shapes.map(([w, h], i) => ({ path: `/tmp/скан/${scans}-${i}.png`, thumb: preview(w, h) }));
        return { dir: '/tmp/скан', pages, error: null };
      });
    });
    await page.evaluate(() => window.__mock!.emit('menu', 'scan'));
    await page.waitForSelector('.scan-dialog #scan-device');
    const buttons = [
      '.modal.scan-dialog',
      '.scan-dialog .dialog-actions button.secondary >> nth=0',
      '.scan-dialog button:has-text("Искать снова")',
      '.scan-dialog button:has-text("Отмена")',
      '.scan-dialog button.primary',
    ];
    const still = await boxesOf(page, buttons);
    const strip = () =>
      page.evaluate(() => {
        const row = document.querySelector('.scan-pages')!;
        const box = row.getBoundingClientRect();
        const cut = [...row.querySelectorAll('.scan-page')].filter((figure) => figure.getBoundingClientRect().bottom > box.top + row.clientHeight + 0.5);
        return { figures: row.querySelectorAll('.scan-page').length, cut: cut.length, scrollsDown: row.scrollHeight > row.clientHeight };
      });
    for (const figures of [3, 6, 9]) {
      await page.click(buttons[1]);
      await page.waitForFunction((n) => document.querySelectorAll('.scan-pages img').length === n, figures);
      await page.waitForFunction(() => [...document.querySelectorAll<HTMLImageElement>('.scan-pages img')].every((img) => img.complete));
      expect(await boxesOf(page, buttons)).toEqual(still);
      expect(await strip()).toEqual({ figures, cut: 0, scrollsDown: false });
    }
    await page.screenshot({ path: screenshotPath('scan-pages.png') });
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('the notices', () => {
  it('keep the other errors under the pointer while one is closed, and close up once it leaves', async () => {
    const { page, problems, context } = await openWithDocuments(served, { '/d/акт.pdf': { pageCount: 2 } }, ['/d/акт.pdf']);
    await page.evaluate(() => {
      let failures = 0;
      window.__mock!.handle('rotate_page', () => {
        failures += 1;
        throw `Страница не повёрнута: попытка ${failures}${' — диск занят'.repeat(failures)}`;
      });
    });
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('Control+r');
    await page.waitForFunction(() => document.querySelectorAll('.toast.error').length === 3);
    const closers = ['.toast.error:nth-child(1) .x', '.toast.error:nth-child(2) .x', '.toast.error:nth-child(3) .x'];
    const before = await boxesOf(page, closers);
    await page.click(closers[1]);
    expect(await page.locator('.toast.error[role="alert"]').count()).toBe(2);
    expect(await boxesOf(page, [closers[0], closers[2]])).toEqual([before[0], before[2]]);
    await page.click(closers[0]);
    expect(await boxesOf(page, [closers[2]])).toEqual([before[2]]);
    await page.mouse.move(5, 5);
    await page.waitForFunction(() => document.querySelectorAll('.toast').length === 1);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('the tab strip and the inspector', () => {
  it('shows a newly opened tab whole, beside the strip\'s buttons', async () => {
    const files = Object.fromEntries([...'абвгдежз'].map((letter) => [`/d/${letter}.pdf`, { pageCount: 1 }]));
    const { page, problems, context } = await openWithDocuments(served, files, Object.keys(files), { viewport: { width: 900, height: 600 } });
    for (const path of ['/d/з.pdf', '/d/а.pdf']) {
      await page.evaluate((p) => {
        window.__mock!.openAnswers.push([p]);
        window.__mock!.emit('menu', 'open');
      }, path);
      await page.waitForFunction((name) => document.querySelector('.doctab.active .name')?.textContent === name, path.slice(3));
      const [strip, tab] = await boxesOf(page, ['.doctabs .strip', '.doctab.active']);
      const [, left, , width] = strip as number[];
      const [, tabLeft, , tabWidth] = tab as number[];
      expect([tabLeft >= left, tabLeft + tabWidth <= left + width]).toEqual([true, true]);
    }
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('shows the ink colour of a scan\'s word whole in a narrow inspector, with nothing to scroll sideways', async () => {
    const file = { pageCount: 1, words: { 0: [makeWord(0, 'Договор', { ocr: true, x: 60, y: 700, w: 80, h: 16 })] } };
    const { page, problems, context } = await openWithDocuments(served, { '/d/скан.pdf': file }, ['/d/скан.pdf'], {
      viewport: { width: 1000, height: 700 },
      storage: { 'velkora.panels.v2': JSON.stringify({ sidebar: false, inspector: true, inspectorWidth: 220 }) },
    });
    await page.click('.inspector [role="tab"]:has-text("Документ")');
    await page.waitForFunction(() => document.querySelector('.inspector')!.getBoundingClientRect().width <= 221);
    await page.click('.page-slot[data-page="0"] .word[data-id="0"]');
    await page.waitForSelector('.inspector [role="tab"][aria-selected="true"]:has-text("Текст")');
    expect(await page.evaluate(() => Math.round(document.querySelector('.inspector')!.getBoundingClientRect().width))).toBeLessThanOrEqual(221);
    await page.waitForSelector('.inspector label[for="style-color"]');
    const fits = await page.evaluate(() => {
      const scroll = document.querySelector('.inspector .scroll')!;
      const pane = document.querySelector('.inspector')!.getBoundingClientRect();
      const colour = document.querySelector('#style-color')!.getBoundingClientRect();
      return { sideways: scroll.scrollWidth > scroll.clientWidth, colourInside: colour.right <= pane.right && colour.width > 0 };
    });
    expect(fits).toEqual({ sideways: false, colourInside: true });
    await page.screenshot({ path: screenshotPath('inspector-narrow.png') });
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});
