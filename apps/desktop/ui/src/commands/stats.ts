import { SUMMARY_COMMANDS } from './limits';

/** Timings of the settled calls of one command; durations in milliseconds with fractions. */
export interface CallRecord {
  n: number;
  total: number;
  max: number;
}

/** Stalls of the window counted by the frame watchdog. */
export interface StallRecord {
  count: number;
  total: number;
  max: number;
}

/** Per-command call statistics; a command gets its entry when its first call settles. */
export const callStats = new Map<string, CallRecord>();
export const stallStats: StallRecord = { count: 0, total: 0, max: 0 };

/** The note command itself: counted, but never listed in a summary. */
const NOTE_COMMAND = 'ui_note';

export function recordCall(command: string, ms: number): void {
  let record = callStats.get(command);
  if (!record) {
    record = { n: 0, total: 0, max: 0 };
    callStats.set(command, record);
  }
  record.n += 1;
  record.total += ms;
  record.max = Math.max(record.max, ms);
}

export function recordStall(ms: number): void {
  stallStats.count += 1;
  stallStats.total += ms;
  stallStats.max = Math.max(stallStats.max, ms);
}

/**
 * The summary of the calls and stalls since the previous summary, for the measuring runs:
 * the stall part, then the busiest commands by total time. Empties both statistics.
 */
export function takeCallSummary(): string {
  const stalls =
    stallStats.count > 0
      ? `подвисаний ${stallStats.count}, худшее ${Math.round(stallStats.max)} мс, ` +
        `всего ${Math.round(stallStats.total)} мс`
      : 'подвисаний нет';
  // Array sort is stable, so equal totals keep the order in which commands were first recorded.
  const entries = [...callStats.entries()]
    .filter(([command]) => command !== NOTE_COMMAND)
    .sort(([, a], [, b]) => b.total - a.total)
    .slice(0, SUMMARY_COMMANDS)
    .map(
      ([command, r]) =>
        `${command} ×${r.n} сред ${Math.round(r.total / r.n)} макс ${Math.round(r.max)}`,
    );
  callStats.clear();
  stallStats.count = 0;
  stallStats.total = 0;
  stallStats.max = 0;
  return `${stalls}; ${entries.length > 0 ? entries.join('; ') : 'вызовов нет'}`;
}
