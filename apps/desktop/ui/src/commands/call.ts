import { shellBridge, type CommandArgs } from './bridge';
import { SLOW_CALL_MS } from './limits';
import { recordCall } from './stats';

/**
 * Calls a program command through the window's bridge and hands back its result, or lets its
 * failure (for program commands one Russian text) go on to the caller unchanged. Every settled
 * call, failed or not, is timed into the call statistics; a call slower than 300 ms is noted
 * in the log.
 */
export async function callCommand<T = unknown>(command: string, args?: CommandArgs): Promise<T> {
  const started = performance.now();
  try {
    return (await shellBridge().invoke(command, args ?? {})) as T;
  } finally {
    const ms = performance.now() - started;
    recordCall(command, ms);
    if (ms > SLOW_CALL_MS && command !== 'ui_note') {
      sendNote(`медленно: ${command} ${Math.round(ms)} мс`);
    }
  }
}

/**
 * Writes a line to the program's log ("окно: " and the text). Goes straight to the bridge,
 * uncounted and unwaited; a failure is dropped.
 */
export function sendNote(text: string): void {
  try {
    shellBridge()
      .invoke('ui_note', { text })
      .catch(() => undefined);
  } catch {
    // A bridge that throws instead of rejecting loses the note as well.
  }
}
