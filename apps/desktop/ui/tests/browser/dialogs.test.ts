/**
 * The password, merge and split dialogs in a real browser: focus, keys, the old document kept
 * behind a password question, and how the dialogs look (screenshots in both themes).
 */
import { describe, expect, it } from 'vitest';
import { openPage, screenshotPath, servePageForTests, waitForPages } from './harness';

const served = servePageForTests();

const FILES = {
  '/d/открытый.pdf': { pageCount: 2 },
  '/d/тайна.pdf': { pageCount: 4, password: 'сезам' },
};

describe('the password dialog', () => {
  it('asks for the password with the focus in its field, keeps the old pages until the file opens', async () => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), {
      mock: { files: FILES, answers: { launch_path: '/d/открытый.pdf' } },
    });
    await waitForPages(page);
    await page.evaluate(() => {
      window.__mock!.openAnswers.push(['/d/тайна.pdf']);
      window.__mock!.emit('menu', 'open');
    });
    await page.waitForSelector('.modal[aria-label="Документ защищён паролем"]');
    await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Пароль');
    expect(await page.locator('.page-slot').count()).toBe(2);
    expect(await page.locator('.toast').count()).toBe(0);

    await page.keyboard.type('не тот');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.modal .cmp-problem:has-text("Неверный пароль")');
    await page.screenshot({ path: screenshotPath('password-wrong.png') });
    await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Пароль');
    await page.keyboard.type('сезам');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('.page-slot').length === 4);
    expect(await page.locator('.modal').count()).toBe(0);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('the merge and split dialogs', () => {
  it.each(['light', 'dark'] as const)('look as the product does in the %s theme', async (theme) => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), {
      storage: { 'velkora.theme': theme },
      mock: { files: FILES, answers: { launch_path: '/d/открытый.pdf' } },
    });
    await waitForPages(page);
    await page.evaluate(() => window.__mock!.emit('menu', 'merge'));
    await page.waitForSelector('.modal.merge-dialog');
    await page.screenshot({ path: screenshotPath(`merge-${theme}.png`) });
    expect(await page.locator('.merge-list .merge-name').allTextContents()).toEqual(['открытый.pdf — открытая вкладка']);
    await page.keyboard.press('Escape');

    await page.evaluate(() => window.__mock!.emit('menu', 'split'));
    await page.click('.modal input[type="text"]');
    await page.keyboard.type('1 – 2; 3');
    await page.waitForSelector('.modal .cmp-problem');
    expect(await page.locator('.modal .cmp-problem').textContent()).toBe(
      'В документе 2 стр., а диапазон «3» начинается дальше',
    );
    await page.screenshot({ path: screenshotPath(`split-${theme}.png`) });
    await page.mouse.click(5, 300);
    expect(await page.locator('.modal').count()).toBe(0);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('the scan dialog', () => {
  it('keeps its buttons in place when the search answers that it found nothing', async () => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), { mock: { files: FILES } });
    await page.evaluate(() => {
      const held = window as unknown as { answerScan?: (list: unknown) => void };
      window.__mock!.handle('scan_devices', () => new Promise((resolve) => (held.answerScan = resolve)));
      window.__mock!.emit('menu', 'scan');
    });
    await page.waitForSelector('.scan-dialog .hint-text');
    const address = page.locator('.scan-dialog button:has-text("По адресу…")');
    const searching = await address.boundingBox();
    await page.evaluate(() => (window as unknown as { answerScan: (list: unknown) => void }).answerScan({ devices: [], note: null }));
    await page.waitForSelector('.scan-dialog .note.cmp-problem:not(.scan-room)');
    expect(await address.boundingBox()).toEqual(searching);
    await page.screenshot({ path: screenshotPath('scan-not-found.png') });
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});
