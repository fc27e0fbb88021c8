/**
 * The comparison flows of the root: starting, swapping and closing comparisons, the progress
 * event, the result and texts of a finished one with the question when the documents hardly
 * match, stepping through the changes, the filters and the report. Each flow reads the stores
 * when it runs, also after it has awaited, so that a comparison closed meanwhile is left alone.
 */
import { commands, errorText, shellBridge, type CompareOptions, type CompareStatus, type ReportFormat, type SourceDto } from '../commands';
import { documentRunner } from '../state/documentRunner';
import type { Stores } from '../state';
import { NO_OPTIONS, shownTab, tabById } from '../state/comparisons';
import { notify } from '../state/notices';
import { comparisonTabKey } from '../base/notices';
import { hardlyMatches, steppedChange } from './changes';
import { EarlyProgress } from './earlyProgress';
import { reportFileName } from './setup';
import { wholePercent } from './similarity';
import { listedOf, type CompareFilters, type CompareTab } from '../state/compareTab';

export type ComparisonStores = Pick<Stores, 'comparisons' | 'editing' | 'notices' | 'documents'>;

/** Page counts of the two sides above which the comparison is said to take long. */
export const LARGE_PAGE_COUNT = 300;

const STAGE_ORDER: Record<CompareStatus['stage']['stage'], number> = {
  opening: 0,
  waitingOcr: 1,
  extracting: 2,
  diffing: 3,
  done: 4,
  failed: 4,
  cancelled: 4,
};

/** The side of a finished comparison as a side of a new one: its document when it has one. */
function sourceOf(side: CompareStatus['a']): SourceDto {
  return side.docId !== null ? { kind: 'document', id: side.docId } : { kind: 'file', path: side.path };
}

export function comparisonFlows(stores: ComparisonStores) {
  const { comparisons, editing, notices } = stores;
  const runner = documentRunner(stores);
  const early = new EarlyProgress();
  /** Comparisons closed in this run: their late events are not kept for a tab to come. */
  const closed = new Set<number>();
  /** Comparisons whose result is being fetched, so a repeated "done" fetches it once. */
  const finishing = new Set<number>();
  /** The shell shows one message box at a time; a later question waits for the earlier one. */
  let questions: Promise<unknown> = Promise.resolve();

  const tabOf = (id: number) => tabById(comparisons.getState(), id);

  function close(id: number): void {
    closed.add(id);
    comparisons.dispatch({ type: 'closed', id });
    commands.compareClose(id).catch(() => undefined);
  }

  /** Asks whether to show documents that hardly match; null when the comparison closed first. */
  function askToShow(id: number, similarity: number): Promise<boolean | null> {
    const turn = questions.then(() => {
      if (!tabOf(id)) return null;
      return shellBridge()
        .confirm(`Документы почти не совпадают (сходство ${wholePercent(similarity)} %). Показать различия всё равно?`, {
          title: 'Сравнение документов',
          kind: 'warning',
          okLabel: 'Показать',
          cancelLabel: 'Отмена',
        })
        .catch(() => false);
    });
    questions = turn.catch(() => null);
    return turn;
  }

  /** Fetches the result and the texts of the sides without pages, one after the other. */
  async function finish(id: number): Promise<void> {
    if (finishing.has(id) || tabOf(id)?.report) return;
    finishing.add(id);
    try {
      const report = await commands.compareResult(id);
      const texts: CompareTab['texts'] = { a: null, b: null };
      for (const side of ['a', 'b'] as const) {
        const job = tabOf(id)?.job;
        if (!job) return;
        if (!job[side].pages) texts[side] = await commands.compareText(id, side);
      }
      const tab = tabOf(id);
      if (!tab) return;
      comparisons.dispatch({ type: 'reported', id, report, texts });
      if (!hardlyMatches(report.summary, tab.job)) return;
      const show = await askToShow(id, report.summary.similarity);
      if (show === false && tabOf(id)) close(id);
    } catch (failure) {
      if (tabOf(id)) notify(notices, errorText(failure), 'error', comparisonTabKey(id));
    } finally {
      finishing.delete(id);
    }
  }

  /** A status of a comparison, from the progress event or from asking for it. */
  function progressed(job: CompareStatus): void {
    const tab = tabOf(job.id);
    if (!tab) {
      if (!closed.has(job.id)) early.keep(job);
      return;
    }
    comparisons.dispatch({ type: 'progressed', job });
    if (job.stage.stage === 'failed') {
      // Its tab closes: the notice stays wherever the user goes.
      notify(notices, `Не удалось сравнить: ${job.stage.error}`, 'error', null);
      close(job.id);
    } else if (job.stage.stage === 'done') {
      void finish(job.id);
    }
  }

  /** A status asked for after the start: it counts only when its stage is later than the one known. */
  function caughtUp(job: CompareStatus): void {
    const known = tabOf(job.id)?.job;
    if (known && STAGE_ORDER[job.stage.stage] > STAGE_ORDER[known.stage.stage]) progressed(job);
  }

  async function start(a: SourceDto, b: SourceDto, options: CompareOptions): Promise<CompareStatus | null> {
    comparisons.dispatch({ type: 'setupClosed' });
    editing.dispatch({ type: 'ended' });
    let job: CompareStatus;
    try {
      job = await commands.compareStart(a, b, options);
    } catch (failure) {
      notify(notices, errorText(failure), 'error');
      return null;
    }
    comparisons.dispatch({ type: 'started', job });
    if (job.a.pageCount + job.b.pageCount > LARGE_PAGE_COUNT) {
      notify(notices, 'Большие документы: сравнение может занять несколько минут');
    }
    for (const side of ['a', 'b'] as const) {
      const docId = job[side].docId;
      if (docId === null) continue;
      commands
        .pageSizesOf(docId)
        .then((sizes) => comparisons.dispatch({ type: 'sizesLoaded', id: job.id, side, sizes }))
        .catch(() => undefined);
    }
    // Sides of text can be done before the start has answered: what came early applies now,
    // and the status asked once more settles what may have come in between.
    const kept = early.take(job.id);
    if (kept) progressed(kept);
    commands
      .compareStatus(job.id)
      .then(caughtUp)
      .catch(() => undefined);
    return job;
  }

  const shown = () => shownTab(comparisons.getState());

  function step(by: 1 | -1): void {
    const tab = shown();
    if (!tab) return;
    const next = steppedChange(listedOf(tab), tab.selected, by);
    if (next !== null) comparisons.dispatch({ type: 'changeSelected', change: next });
  }

  async function swap(id: number): Promise<void> {
    const tab = tabOf(id);
    if (!tab) return;
    const started = await start(sourceOf(tab.job.b), sourceOf(tab.job.a), NO_OPTIONS);
    if (started) close(id);
  }

  async function saveReport(format: ReportFormat): Promise<void> {
    const tab = shown();
    if (!tab) return;
    const { id, a } = tab.job;
    try {
      const path = await shellBridge().dialog.save({
        title: format === 'md' ? 'Отчёт о сравнении в Markdown' : 'Отчёт о сравнении в PDF',
        defaultPath: reportFileName(a.name, format),
        filters: [format === 'md' ? { name: 'Markdown', extensions: ['md'] } : { name: 'Документы PDF', extensions: ['pdf'] }],
      });
      if (!path) return;
      const written = await commands.compareExport(id, path, format);
      runner.reportStatus(`Отчёт записан: ${written}`);
    } catch (failure) {
      notify(notices, errorText(failure), 'error');
    }
  }

  return {
    start,
    progressed,
    openSetup: () => comparisons.dispatch({ type: 'setupOpened' }),
    closeSetup: () => comparisons.dispatch({ type: 'setupClosed' }),
    setOptions: (options: CompareOptions) => comparisons.dispatch({ type: 'optionsSet', options }),
    /** Word editing ends and the comparison takes the place of the page view. */
    show: (id: number) => {
      editing.dispatch({ type: 'ended' });
      comparisons.dispatch({ type: 'shown', id });
    },
    close,
    /** Closes the comparison shown, if any. */
    closeShown: () => {
      const { shownId } = comparisons.getState();
      if (shownId !== null) close(shownId);
    },
    swap: (id: number) => void swap(id),
    select: (change: number | null) => comparisons.dispatch({ type: 'changeSelected', change }),
    setFilters: (filters: Partial<CompareFilters>) => comparisons.dispatch({ type: 'filtered', filters }),
    toggleSync: () => comparisons.dispatch({ type: 'syncToggled' }),
    nextChange: () => step(1),
    prevChange: () => step(-1),
    saveReport: (format: ReportFormat) => void saveReport(format),
  };
}

export type ComparisonFlows = ReturnType<typeof comparisonFlows>;
