/** When the automatic update check is due, and where the check looks. */
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import type { UpdaterEvent } from '../commands/bridge';
import type { UpdateInfo } from '../commands';
import { checkForUpdate, LAST_CHECK_STORAGE_KEY, progressPercent, updateCheckDue, UPDATE_CHECK_EVERY_MS } from './updates';

afterEach(() => vi.restoreAllMocks());

const HOUR = 60 * 60 * 1000;
const NOW = Date.UTC(2025, 4, 6, 12);

describe('the automatic check', () => {
  it.each([
    ['23 hours ago', String(NOW - 23 * HOUR), false],
    ['25 hours ago', String(NOW - 25 * HOUR), true],
    ['never', null, true],
    ['a value that is not a number', 'abc', true],
    ['an hour in the future (a clock set back)', String(NOW + HOUR), true],
  ])('last checked %s: due %s', (_, stored, due) => {
    if (stored !== null) window.localStorage.setItem(LAST_CHECK_STORAGE_KEY, stored);
    expect(updateCheckDue(NOW)).toBe(due);
    expect(window.localStorage.getItem(LAST_CHECK_STORAGE_KEY)).toBe(due ? String(NOW) : stored);
  });

  it('is due when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('нет хранилища');
    });
    expect(updateCheckDue(NOW)).toBe(true);
  });
});

const INFO: UpdateInfo = {
  version: '0.10.0',
  notes: 'Исправления',
  pubDate: null,
  url: 'https://updates.tolvane.ru/packages/velkora_0.10.0_amd64.deb',
  sha256: 'ab'.repeat(32),
  size: 1000,
  package: 'velkora-desktop',
};

function onSystem(userAgent: string) {
  vi.spyOn(window.navigator, 'userAgent', 'get').mockReturnValue(userAgent);
}
const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0';

describe('the update check', () => {
  it.each([LINUX, WINDOWS])('finds nothing while the administrator has switched updates off (%s)', async (agent) => {
    onSystem(agent);
    const backend = new MockBackend().install();
    backend.handle('update_disabled', () => true);
    backend.handle('update_check_linux', () => INFO);
    const check = vi.spyOn(backend.updater, 'check');
    expect(await checkForUpdate()).toBeNull();
    expect(backend.callsOf('update_check_linux')).toEqual([]);
    expect(check).not.toHaveBeenCalled();
  });

  it('on Linux offers the package, installs it with its progress events and restarts through the program', async () => {
    onSystem(LINUX);
    const backend = new MockBackend().install();
    backend.handle('update_disabled', () => false);
    backend.handle('update_check_linux', () => INFO);
    backend.handle('app_restart', () => null);
    backend.handle('update_install_linux', (_, b) => {
      b.emit('update-progress', { done: 512, total: 1000 });
      b.emit('update-progress', { done: 1000, total: 1000 });
      return null;
    });
    const offer = (await checkForUpdate())!;
    expect([offer.version, offer.notes]).toEqual(['0.10.0', 'Исправления']);
    const reports: Array<[number, number]> = [];
    await offer.install((done, total) => reports.push([done, total]));
    expect(backend.callsOf('update_install_linux')).toEqual([{ info: INFO }]);
    expect(reports).toEqual([[512, 1000], [1000, 1000]]);
    expect(backend.listeners('update-progress')).toBe(0);
    await offer.restart();
    expect(backend.callsOf('app_restart')).toHaveLength(1);
  });

  it('stops listening to the progress when the installation fails, and passes the failure on', async () => {
    onSystem(LINUX);
    const backend = new MockBackend().install();
    backend.handle('update_disabled', () => false);
    backend.handle('update_check_linux', () => INFO);
    backend.handle('update_install_linux', () => {
      throw 'Пакет не подписан ключом Велкоры';
    });
    const offer = (await checkForUpdate())!;
    await expect(offer.install(() => undefined)).rejects.toBe('Пакет не подписан ключом Велкоры');
    expect(backend.listeners('update-progress')).toBe(0);
  });

  it('elsewhere asks the window\'s updater and counts its chunks against the announced length', async () => {
    onSystem(WINDOWS);
    const backend = new MockBackend().install();
    backend.handle('update_disabled', () => false);
    const events: UpdaterEvent[] = [
      { event: 'Started', contentLength: 1000 },
      { event: 'Progress', chunkLength: 400 },
      { event: 'Progress', chunkLength: 112 },
      { event: 'Finished' },
    ];
    vi.spyOn(backend.updater, 'check').mockResolvedValue({
      version: '0.10.0',
      notes: '',
      date: null,
      downloadAndInstall: async (onEvent: (event: UpdaterEvent) => void) => events.forEach(onEvent),
    } as never);
    const offer = (await checkForUpdate())!;
    const reports: Array<[number, number]> = [];
    await offer.install((done, total) => reports.push([done, total]));
    expect(reports).toEqual([[400, 1000], [512, 1000]]);
    await offer.restart();
    expect(backend.restarts).toBe(1);
    expect(backend.callsOf('update_check_linux')).toEqual([]);
  });
});

describe('the percentage of a download', () => {
  it.each([
    [{ done: 512, total: 1000 }, 51],
    [{ done: 5, total: 1000 }, 1],
    [{ done: 1500, total: 1000 }, 100],
    [{ done: 512, total: 0 }, null],
    [null, null],
  ])('%o → %s', (report, percent) => {
    expect(progressPercent(report)).toBe(percent);
  });
});

describe('the automatic update check', () => {
  beforeEach(() => localStorage.clear());

  it('is due once in 24 hours and stores when it was due', () => {
    const now = 1_700_000_000_000;
    expect(updateCheckDue(now)).toBe(true);
    expect(localStorage.getItem(LAST_CHECK_STORAGE_KEY)).toBe(String(now));
    expect(updateCheckDue(now + UPDATE_CHECK_EVERY_MS - 1)).toBe(false);
    expect(updateCheckDue(now + UPDATE_CHECK_EVERY_MS)).toBe(true);
  });

  it('is due when the stored time is not a number', () => {
    localStorage.setItem(LAST_CHECK_STORAGE_KEY, 'вчера');
    expect(updateCheckDue(1000)).toBe(true);
  });
});
