/**
 * Updates: when the automatic check is due, and the check itself. On Linux the program's
 * package commands find and install an update; elsewhere the window's own updater does. An
 * administrator who switched updates off gets no offer either way.
 */
import { callCommand, listenEvent, shellBridge, type UpdateInfo } from '../commands';
import { isLinux } from '../base/platform';
import type { UpdateOffer } from '../base/types';

export const LAST_CHECK_STORAGE_KEY = 'velkora.updates.lastCheck';
/** The automatic check runs at most once in this many milliseconds. */
export const UPDATE_CHECK_EVERY_MS = 24 * 60 * 60 * 1000;

/**
 * Whether the automatic check is due at `now` (milliseconds since 1970): the stored time of the
 * last check is at least 24 hours old, missing, not a number, or later than now (a clock set
 * back would otherwise stop the checks until it caught up). Deciding that it is due stores `now`
 * first, whatever the check then comes to; when storage cannot be read or written the check is
 * due.
 */
export function updateCheckDue(now: number): boolean {
  try {
    const last = Number(window.localStorage.getItem(LAST_CHECK_STORAGE_KEY) ?? '0');
    const elapsed = now - last;
    if (Number.isFinite(last) && elapsed >= 0 && elapsed < UPDATE_CHECK_EVERY_MS) return false;
    window.localStorage.setItem(LAST_CHECK_STORAGE_KEY, String(now));
    return true;
  } catch {
    return true;
  }
}

/** Asks for a newer version; answers its offer, or null when there is none or updates are off. */
export async function checkForUpdate(): Promise<UpdateOffer | null> {
  if (await callCommand<boolean>('update_disabled')) return null;
  return isLinux() ? checkPackage() : checkShellUpdater();
}

async function checkPackage(): Promise<UpdateOffer | null> {
  const info = await callCommand<UpdateInfo | null>('update_check_linux');
  if (!info) return null;
  return {
    version: info.version,
    notes: info.notes,
    install: async (progress) => {
      const stop = listenEvent('update-progress', (p) => progress(p.done, p.total));
      try {
        await callCommand('update_install_linux', { info });
      } finally {
        stop();
      }
    },
    restart: async () => {
      await callCommand('app_restart');
    },
  };
}

async function checkShellUpdater(): Promise<UpdateOffer | null> {
  const update = await shellBridge().updater.check();
  if (!update) return null;
  return {
    version: update.version,
    notes: update.notes ?? '',
    install: async (progress) => {
      let done = 0;
      let total = 0;
      await update.downloadAndInstall((event) => {
        if (event.event === 'Started') total = event.contentLength ?? 0;
        else if (event.event === 'Progress') {
          done += event.chunkLength;
          progress(done, total);
        }
      });
    },
    restart: () => shellBridge().process.restart(),
  };
}

/**
 * The percentage shown for a progress report: done of total, rounded half up, at most 100; none
 * without a report or without a known total.
 */
export function progressPercent(report: { done: number; total: number } | null): number | null {
  if (!report || !(report.total > 0)) return null;
  return Math.min(100, Math.floor((report.done / report.total) * 100 + 0.5));
}
