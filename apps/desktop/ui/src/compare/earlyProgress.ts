/**
 * Progress events that come before their comparison's tab: the back end may report a side of
 * text as done before compare_start has answered. The last status of each such id is kept for
 * a few seconds, and only for a few ids, until the start makes the tab and takes it.
 */
import type { CompareStatus } from '../commands';

export const EARLY_KEEP_MS = 5000;
export const EARLY_KEEP_IDS = 8;

export class EarlyProgress {
  private readonly kept = new Map<number, { job: CompareStatus; at: number }>();

  constructor(private readonly now: () => number = Date.now) {}

  keep(job: CompareStatus): void {
    this.prune();
    this.kept.delete(job.id);
    this.kept.set(job.id, { job, at: this.now() });
    // The oldest ids go first.
    while (this.kept.size > EARLY_KEEP_IDS) this.kept.delete(this.kept.keys().next().value as number);
  }

  /** The last status kept for `id`, once; null when none is kept or it is too old. */
  take(id: number): CompareStatus | null {
    this.prune();
    const entry = this.kept.get(id);
    this.kept.delete(id);
    return entry?.job ?? null;
  }

  private prune(): void {
    const now = this.now();
    for (const [id, entry] of this.kept) if (now - entry.at > EARLY_KEEP_MS) this.kept.delete(id);
  }
}
