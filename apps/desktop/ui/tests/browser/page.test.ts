/**
 * The built interface in a real browser, served with the window's content security policy and
 * talking to the mock back end: it mounts, keeps to the policy, loads its on-demand chunk, and
 * switches its theme from the stored choice, the system and the menu.
 */
import { readdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { DIST_DIR, openPage, screenshotPath, servePageForTests, type OpenOptions } from './harness';

const served = servePageForTests();

async function open(options: OpenOptions = {}) {
  const opened = await openPage(served.browser(), served.url(), options);
  await opened.page.waitForSelector('.app .empty');
  return opened;
}

const rootTheme = (page: Page) => page.evaluate(() => document.documentElement.dataset.theme);
const windowBackground = (page: Page) =>
  page.evaluate(() => getComputedStyle(document.querySelector('.center')!).backgroundColor);
const setThemeCalls = (page: Page) =>
  page.evaluate(() => window.__mock!.callsOf('set_theme').map((args) => args.theme));

describe('the built page', () => {
  it('mounts under the window policy without errors and loads the drag-and-drop chunk on demand', async () => {
    const chunk = readdirSync(`${DIST_DIR}/assets`).find((f) => f.startsWith('webview-'));
    const { page, problems, context } = await openPage(served.browser(), served.url());
    const chunkLoaded = page.waitForResponse((r) => r.url().endsWith(`/assets/${chunk}`));
    await page.waitForSelector('.app .empty');
    expect((await chunkLoaded).status()).toBe(200);
    expect(await page.title()).toBe('Велкора — ИИ редактор PDF');

    // The drop highlight follows the window's drag events through the loaded chunk.
    await page.waitForFunction(() => window.__mock!.listeners('shell:drag-enter') === 1);
    await page.evaluate(() => window.__mock!.emit('shell:drag-enter', { paths: ['/tmp/a.pdf'], position: { x: 5, y: 5 } }));
    await page.waitForSelector('.center.drop-target');
    await page.evaluate(() => window.__mock!.emit('shell:drag-leave', {}));
    await page.waitForSelector('.center:not(.drop-target)');

    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('loads canned page pictures addressed to the window scheme', async () => {
    const { page, problems, context } = await open();
    const size = await page.evaluate(async () => {
      const img = document.createElement('img');
      img.className = 'page';
      img.src = 'velkora://localhost/page/1/2/600?v=3';
      document.body.append(img);
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    });
    expect(size).toEqual([600, Math.round((600 * 841.89) / 595.276)]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('outside the window does not load the drag-and-drop chunk', async () => {
    const requested: string[] = [];
    const { page, problems, context } = await openPage(served.browser(), served.url(), { mock: { noBridge: true } });
    page.on('request', (r) => requested.push(r.url()));
    await page.waitForSelector('.app .empty');
    await page.waitForTimeout(200);
    expect(requested.filter((u) => u.includes('/assets/webview-'))).toEqual([]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('theme', () => {
  it.each([
    { stored: 'dark', scheme: 'light', theme: 'dark' },
    { stored: 'light', scheme: 'dark', theme: 'light' },
    { stored: 'system', scheme: 'dark', theme: 'dark' },
    { stored: 'sepia', scheme: 'dark', theme: 'dark' },
    { stored: null, scheme: 'light', theme: 'light' },
  ] as const)('stored $stored with a $scheme system starts $theme', async ({ stored, scheme, theme }) => {
    const { page, context } = await open({
      colorScheme: scheme,
      storage: stored === null ? {} : { 'velkora.theme': stored },
    });
    expect(await rootTheme(page)).toBe(theme);
    const expectedChoice = stored === 'light' || stored === 'dark' ? stored : 'system';
    await page.waitForFunction(() => window.__mock!.callsOf('set_theme').length > 0);
    expect(await setThemeCalls(page)).toContain(expectedChoice);
    await context.close();
  });

  it('follows the system live while the choice is "system", and not while it is "light"', async () => {
    const { page, context } = await open({ colorScheme: 'light' });
    const lightBackground = await windowBackground(page);
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    expect(await windowBackground(page)).not.toBe(lightBackground);
    expect(await page.evaluate(() => localStorage.getItem('velkora.theme'))).toBe('system');
    const callsBefore = (await setThemeCalls(page)).length;

    await page.evaluate(() => window.__mock!.emit('menu', 'theme-light'));
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    expect(await page.evaluate(() => localStorage.getItem('velkora.theme'))).toBe('light');
    expect((await setThemeCalls(page)).slice(callsBefore)).toEqual(['light']);
    expect(await windowBackground(page)).toBe(lightBackground);

    await page.emulateMedia({ colorScheme: 'light' });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForTimeout(100);
    expect(await rootTheme(page)).toBe('light');
    await context.close();
  });

  it('switches even when the window refuses set_theme', async () => {
    const { page, problems, context } = await open({ mock: { failures: { set_theme: 'нет окна' } } });
    await page.evaluate(() => window.__mock!.emit('menu', 'theme-dark'));
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('shows the product styles in both themes', async () => {
    for (const theme of ['light', 'dark'] as const) {
      const { page, context } = await open({ storage: { 'velkora.theme': theme } });
      await page.evaluate(() => window.__mock!.emit('menu', 'unprotect'));
      await page.waitForSelector('.toast');
      await page.screenshot({ path: screenshotPath(`page-${theme}.png`) });
      const colours = await page.evaluate(() => ({
        toolbar: getComputedStyle(document.querySelector('.toolbar')!).backgroundColor,
        button: getComputedStyle(document.querySelector('.empty-actions button')!).backgroundColor,
      }));
      expect(colours.toolbar).toBe(theme === 'light' ? 'rgb(246, 246, 247)' : 'rgb(43, 43, 46)');
      expect(colours.button).not.toBe('rgba(0, 0, 0, 0)');
      await context.close();
    }
  });
});
