/** One step of the self-test: its run, its record in the report and its note in the log. */
import { callCommand, commands, errorText, takeCallSummary } from '../commands';

/** The result of one step: `ok` true passed, false failed, null skipped. */
export interface SelftestStep {
  name: string;
  ok: boolean | null;
  ms: number;
  detail: string;
}

/** Raised by a step that does not apply to this run; its message says why. */
export class StepSkipped extends Error {}

export const skip = (reason: string): never => {
  throw new StepSkipped(reason);
};

/** The process's resident memory in megabytes, or null when it is not known. */
export async function residentMb(): Promise<number | null> {
  return callCommand<number | null>('selftest_rss').catch(() => null);
}

/** Asks the outside tool for a picture of the window and waits for it; its answer is not used. */
export async function snapshot(name: string): Promise<void> {
  await callCommand('selftest_snapshot', { name }).catch(() => undefined);
}

const STATUS = { passed: 'да', failed: 'СБОЙ', skipped: 'пропущено' } as const;

function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : errorText(failure);
}

/**
 * Runs a step's body and appends its record: passed with the body's answer as detail, skipped
 * or failed with the failure's text; the detail in the report carries the memory and the call
 * statistics of the step as well. The note is written without waiting for it.
 */
export async function runStep(steps: SelftestStep[], name: string, body: () => Promise<string>): Promise<void> {
  const started = performance.now();
  let ok: boolean | null;
  let detail: string;
  try {
    detail = await body();
    ok = true;
  } catch (failure) {
    ok = failure instanceof StepSkipped ? null : false;
    detail = failureText(failure);
  }
  const ms = Math.round(performance.now() - started);
  const statistics = takeCallSummary();
  const mb = await residentMb();
  const memory = mb === null ? '' : `память ${mb} МБ; `;
  steps.push({ name, ok, ms, detail: `${detail}; ${memory}${statistics}` });
  const status = ok === null ? STATUS.skipped : ok ? STATUS.passed : STATUS.failed;
  commands.uiNote(`самопроверка: ${name} — ${status}, ${ms} мс: ${detail}`).catch(() => undefined);
}

/** The report's text: the environment as received, the outcome and the steps, indented by two. */
export function reportText(env: unknown, steps: readonly SelftestStep[]): { report: string; ok: boolean } {
  const ok = steps.every((step) => step.ok !== false);
  return { report: JSON.stringify({ env, ok, steps }, null, 2), ok };
}
