/** When the automatic update check is due, and the check itself. */
import { NOT_YET_BUILT } from './notYetBuilt';

export const LAST_CHECK_STORAGE_KEY = 'velkora.updates.lastCheck';
/** The automatic check runs at most once in this many milliseconds. */
export const UPDATE_CHECK_EVERY_MS = 24 * 60 * 60 * 1000;

/**
 * Whether the automatic check is due at `now` (milliseconds since 1970): the stored time of the
 * last check is at least 24 hours old, missing, or not a number. Deciding that it is due stores
 * `now` first; when storage cannot be read or written the check is due.
 */
export function updateCheckDue(now: number): boolean {
  try {
    const last = Number(window.localStorage.getItem(LAST_CHECK_STORAGE_KEY) ?? '0');
    if (Number.isFinite(last) && now - last < UPDATE_CHECK_EVERY_MS) return false;
    window.localStorage.setItem(LAST_CHECK_STORAGE_KEY, String(now));
    return true;
  } catch {
    return true;
  }
}

/** An update that the check found. */
export interface AvailableUpdate {
  version: string;
  notes: string;
}

/** Asks for a newer version; answers it, or null when there is none. Not available in this version. */
export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  throw NOT_YET_BUILT.updates;
}
