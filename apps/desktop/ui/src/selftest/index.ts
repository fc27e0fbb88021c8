/**
 * The unattended runners that launch switches start: the self-test ("--samoproverka") and the
 * timing run ("--zamer"). This version has neither: the self-test hands the program a report
 * that says so, which ends the run as failed, and the timing run writes one note to the log.
 */
import type { AutomationHandle } from '../app/automation';
import { NOT_YET_BUILT } from '../app/notYetBuilt';
import { callCommand, errorText, sendNote, type SearchResult } from '../commands';

/** The search command, for the timing run. */
export type TimingSearch = (query: string) => Promise<SearchResult>;
/** Subscribes to recognition progress with a handler of each payload's `finished`; answers the function that ends it. */
export type TimingProgress = (onProgress: (finished: boolean) => void) => () => void;

export function startTimingRun(_search: TimingSearch, _progress: TimingProgress): void {
  sendNote(`замер: ${NOT_YET_BUILT.timing}`);
}

export async function startSelftest(_folder: string, _handle: () => AutomationHandle): Promise<void> {
  const env = await callCommand('selftest_env').catch(() => null);
  const step = { name: 'самопроверка', ok: false, ms: 0, detail: NOT_YET_BUILT.selftest };
  const report = JSON.stringify({ env, ok: false, steps: [step] }, null, 2);
  await callCommand('selftest_finish', { report, ok: false }).catch((failure) =>
    sendNote(`самопроверка: ${errorText(failure)}`),
  );
}
