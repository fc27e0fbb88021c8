/**
 * The scan dialog, the settings with About and the update offer in a real browser: keys, focus
 * and how they look in both themes (screenshots).
 */
import { describe, expect, it } from 'vitest';
import type { ScanDeviceList, ScanRunResult, UpdateInfo } from '../../src/commands/records';
import { pagePictureDataUrl } from '../mock/pictures';
import { makeDevice, makeSource } from '../mock/scanning';
import { openPage, screenshotPath, servePageForTests } from './harness';

const served = servePageForTests();

const DEVICES: ScanDeviceList = {
  devices: [
    makeDevice('escl:http://192.168.1.20/eSCL', {
      name: 'Офисное МФУ',
      sources: [makeSource('platen', { label: 'Стекло' }), makeSource('feeder', { label: 'Автоподатчик', feeder: true })],
    }),
    makeDevice('sane:test:0', { name: 'Noname frontend-tester', via: 'принтер системы' }),
  ],
  note: null,
};
const SCANNED: ScanRunResult = {
  dir: '/tmp/velkora-scan-1',
  pages: [
    { path: '/tmp/velkora-scan-1/page-001.png', thumb: pagePictureDataUrl(0, 96) },
    { path: '/tmp/velkora-scan-1/page-002.pdf', thumb: null },
  ],
  error: null,
};
const UPDATE: UpdateInfo = {
  version: '0.10.0',
  notes: 'Быстрее открываются большие документы.\nИсправлена печать на принтерах сети.',
  pubDate: null,
  url: 'https://updates.tolvane.ru/packages/velkora_0.10.0_amd64.deb',
  sha256: 'ab'.repeat(32),
  size: 1000,
  package: 'velkora-desktop',
};
/** The automatic check is not due, so no offer opens by itself. */
const CHECKED_NOW = { 'velkora.updates.lastCheck': String(Date.now()) };

describe('the scan dialog', () => {
  it.each(['light', 'dark'] as const)('scans into the strip and looks as the product does in the %s theme', async (theme) => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), {
      storage: { 'velkora.theme': theme, ...CHECKED_NOW },
      mock: { answers: { scan_devices: DEVICES, scan_run: SCANNED, scan_discard: null } },
    });
    await page.waitForSelector('.app .empty');
    await page.keyboard.press('Control+Shift+N');
    await page.waitForSelector('.scan-dialog #scan-device');
    expect(await page.locator('#scan-source').inputValue()).toBe('feeder');
    await page.click('button:has-text("Сканировать все листы")');
    await page.waitForFunction(() => document.querySelectorAll('.scan-page').length === 2);
    await page.waitForFunction(() => document.querySelector<HTMLImageElement>('.scan-page img')?.complete === true);
    await page.screenshot({ path: screenshotPath(`scan-${theme}.png`) });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('.scan-dialog') === null);
    const discarded = await page.evaluate(() => window.__mock!.callsOf('scan_discard'));
    expect(discarded).toEqual([{ paths: SCANNED.pages.map((p) => p.path) }]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('the settings window', () => {
  it.each(['light', 'dark'] as const)('shows About with its notices and keeps the focus inside in the %s theme', async (theme) => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), {
      storage: { 'velkora.theme': theme, ...CHECKED_NOW },
      mock: { answers: { third_party_notices: 'PDFium\n\nCopyright 2014 The PDFium Authors\n'.repeat(8) } },
    });
    await page.waitForSelector('.app .empty');
    await page.evaluate(() => window.__mock!.emit('menu', 'about'));
    await page.waitForSelector('.modal[aria-label="Настройки — О программе"]');
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-selected') === 'true');
    await page.click('button:has-text("Лицензии сторонних компонентов")');
    await page.waitForSelector('pre.notices');
    await page.screenshot({ path: screenshotPath(`settings-about-${theme}.png`) });

    await page.click('.sections button:has-text("Оформление")');
    await page.focus('.modal .head button');
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('name'))).toBe('theme');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Закрыть');
    await page.screenshot({ path: screenshotPath(`settings-appearance-${theme}.png`) });
    await page.keyboard.press('Escape');
    expect(await page.locator('.modal').count()).toBe(0);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

describe('the update offer', () => {
  it.each(['light', 'dark'] as const)('opens at start when due and shows the download in the %s theme', async (theme) => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), {
      storage: { 'velkora.theme': theme },
      mock: {
        answers: { update_check_linux: UPDATE, update_install_linux: null, app_restart: null, restore_paths_save: null },
        delays: { update_install_linux: 1500 },
      },
    });
    await page.waitForSelector('.modal.terms[aria-label="Обновление"]');
    expect(await page.locator('.modal.terms .head').textContent()).toBe('Доступна Велкора 0.10.0');
    await page.keyboard.press('Escape');
    expect(await page.locator('.modal.terms').count()).toBe(1);
    await page.screenshot({ path: screenshotPath(`update-${theme}.png`) });
    await page.click('button:has-text("Установить и перезапустить")');
    await page.waitForSelector('.modal.terms .bar');
    expect(await page.locator('.modal.terms').textContent()).toContain('Скачиваю…');
    await page.screenshot({ path: screenshotPath(`update-installing-${theme}.png`) });
    await page.waitForFunction(() => window.__mock!.callsOf('app_restart').length === 1);
    const installed = await page.evaluate(() => window.__mock!.callsOf('update_install_linux'));
    expect(installed).toEqual([{ info: UPDATE }]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});
