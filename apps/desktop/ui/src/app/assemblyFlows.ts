/** Flows that make documents or files from others: merge, split, and pages that come from a scan. */
import { commands, errorText, type MergeSource, type SplitRule } from '../commands';
import type { FlowContext } from './flowContext';
import { baseName, scanDocumentName } from './names';

/** The title of a merged document until it is saved. */
export const MERGED_NAME = 'Объединённый';

export function assemblyFlows(ctx: FlowContext) {
  const { docs, nav, search } = ctx;

  async function merge(sources: MergeSource[]): Promise<void> {
    ctx.closeMergeDialog();
    search.clear();
    ctx.forgetRecognition();
    const view = await docs.run(() => commands.mergeFiles(sources, MERGED_NAME));
    if (!view) return;
    nav.scrollTo({ page: 0 });
    docs.reportStatus(`Объединено файлов: ${sources.length}, страниц ${view.pageCount}. Сохраните — ⌘S`);
  }

  /** Asks for the folder of the parts; without one the split dialog stays open. */
  async function split(rule: SplitRule): Promise<void> {
    const view = docs.view();
    if (!view) return;
    let folder: string | string[] | null;
    try {
      folder = await ctx.shell().dialog.open({ title: 'Папка для частей документа', directory: true, multiple: false });
    } catch (failure) {
      ctx.notify(errorText(failure), 'error');
      return;
    }
    const dir = Array.isArray(folder) ? folder[0] : folder;
    if (!dir) return;
    ctx.closeSplitDialog();
    await docs.withBusy(async () => {
      try {
        const files = await commands.splitDocument(rule, dir, baseName(view.fileName));
        docs.reportStatus(`Документ разделён на ${files.length} файлов в папке ${dir}`);
      } catch (failure) {
        ctx.notify(errorText(failure), 'error');
      }
    });
  }

  /** The pages of a finished scan: appended to the active document, or opened as a new one. */
  async function scanResult(paths: string[], now: Date = new Date()): Promise<void> {
    if (paths.length === 0) return;
    const name = scanDocumentName(now);
    const view = docs.view();
    if (view) {
      const append = await ctx
        .shell()
        .confirm(
          `Добавить отсканированные страницы (${paths.length}) в конец «${view.fileName}» или открыть новым документом?`,
          { title: 'Сканирование', kind: 'info', okLabel: 'Добавить в конец', cancelLabel: 'Новый документ' },
        )
        .catch(() => false);
      if (append) {
        const before = view.pageCount;
        const appended = await docs.run(() => commands.scanAppend(paths));
        if (!appended) return;
        nav.scrollAfterLayout(appended, before);
        docs.reportStatus(`Добавлено страниц: ${appended.pageCount - before}. Распознаю текст…`);
        return;
      }
    }
    search.clear();
    ctx.forgetRecognition();
    const opened = await docs.run(() => commands.scanOpen(paths, name));
    if (!opened) return;
    nav.scrollTo({ page: 0 });
    docs.reportStatus(`Отсканировано страниц: ${opened.pageCount}. Распознаю текст…`);
  }

  return { merge, split, scanResult };
}

export type AssemblyFlows = ReturnType<typeof assemblyFlows>;
