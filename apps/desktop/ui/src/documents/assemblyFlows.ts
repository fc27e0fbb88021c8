/** Flows that make documents or files from others: merge, split, and pages that come from a scan. */
import { commands, errorText, shellBridge, type MergeSource, type SplitRule } from '../commands';
import { forgetShownDocument } from './documentFlows';
import { documentRunner } from '../state/documentRunner';
import { keyText } from '../base/keys';
import { navigationFlows } from '../state/navigationFlows';
import { baseName, scanDocumentName } from '../base/names';
import type { Stores } from '../state';
import { notify } from '../state/notices';
import { countText } from '../widgets/numbers';

/** The title of a merged document until it is saved. */
export const MERGED_NAME = 'Объединённый';

export type AssemblyStores = Pick<Stores, 'documents' | 'view' | 'search' | 'editing' | 'notices' | 'dialogs'>;

export function assemblyFlows(stores: AssemblyStores) {
  const { documents, notices, dialogs } = stores;
  const runner = documentRunner(stores);
  const navigation = navigationFlows(stores);

  async function merge(sources: MergeSource[]): Promise<void> {
    dialogs.dispatch({ type: 'closed', dialog: 'merge' });
    forgetShownDocument(stores);
    const view = await runner.run(() => commands.mergeFiles(sources, MERGED_NAME));
    if (!view) return;
    navigation.scrollTo({ page: 0 });
    runner.reportStatus(`Объединено файлов: ${sources.length}, страниц ${view.pageCount}. Сохраните — ${keyText('save')}`);
  }

  /** Asks for the folder of the parts; without one the split dialog stays open. */
  async function split(rule: SplitRule): Promise<void> {
    const view = documents.getState().activeView;
    if (!view) return;
    let folder: string | string[] | null;
    try {
      folder = await shellBridge().dialog.open({ title: 'Папка для частей документа', directory: true, multiple: false });
    } catch (failure) {
      notify(notices, errorText(failure), 'error');
      return;
    }
    const dir = Array.isArray(folder) ? folder[0] : folder;
    if (!dir) return;
    dialogs.dispatch({ type: 'closed', dialog: 'split' });
    await runner.withBusy(async () => {
      try {
        const files = await commands.splitDocument(rule, dir, baseName(view.fileName));
        runner.reportStatus(`Документ разделён на ${countText(files.length, ['файл', 'файла', 'файлов'])} в папке ${dir}`);
      } catch (failure) {
        notify(notices, errorText(failure), 'error');
      }
    });
  }

  /** The pages of a finished scan: appended to the active document, or opened as a new one. */
  async function scanResult(paths: string[], now: Date = new Date()): Promise<void> {
    if (paths.length === 0) return;
    const name = scanDocumentName(now);
    const view = documents.getState().activeView;
    if (view) {
      const append = await shellBridge()
        .confirm(
          `Добавить отсканированные страницы (${paths.length}) в конец «${view.fileName}» или открыть новым документом?`,
          { title: 'Сканирование', kind: 'info', okLabel: 'Добавить в конец', cancelLabel: 'Новый документ' },
        )
        .catch(() => false);
      if (append) {
        const before = view.pageCount;
        const appended = await runner.run(() => commands.scanAppend(paths));
        if (!appended) return;
        navigation.scrollAfterLayout(appended, before);
        runner.reportStatus(`Добавлено страниц: ${appended.pageCount - before}. Распознаю текст…`);
        return;
      }
    }
    forgetShownDocument(stores);
    const opened = await runner.run(() => commands.scanOpen(paths, name));
    if (!opened) return;
    navigation.scrollTo({ page: 0 });
    runner.reportStatus(`Отсканировано страниц: ${opened.pageCount}. Распознаю текст…`);
  }

  return { merge, split, scanResult };
}

export type AssemblyFlows = ReturnType<typeof assemblyFlows>;
