/**
 * The page actions of the root, which the thumbnails' menu, the window menu and the assistant
 * start alike: with no pages given they act on the selected pages, else on the current page.
 */
import { commands, errorText, shellBridge } from '../commands';
import { documentRunner } from '../state/documentRunner';
import { chosenPaths, PDF_AND_PICTURES, PDF_ONLY } from '../base/fileFilters';
import { keyText } from '../base/keys';
import { navigationFlows } from '../state/navigationFlows';
import { extractedFileName, pageTargets } from './pageActions';
import type { Stores } from '../state';
import { notify } from '../state/notices';

export const CANNOT_DELETE_ALL = 'Нельзя удалить все страницы документа';

export type PageActionStores = Pick<Stores, 'documents' | 'view' | 'editing' | 'notices'>;

export function pageActionFlows(stores: PageActionStores) {
  const { documents, view: viewState, notices } = stores;
  const runner = documentRunner(stores);
  const navigation = navigationFlows(stores);
  const activeView = () => documents.getState().activeView;

  const targets = (given?: readonly number[]) => {
    const view = activeView();
    return view ? pageTargets(given, viewState.getState().selectedPages, view.page, view.pageCount) : [];
  };
  const highestTarget = (given?: number) => given ?? Math.max(...targets());

  async function deletePages(pages?: readonly number[]): Promise<void> {
    const view = activeView();
    const list = targets(pages);
    if (!view || list.length === 0) return;
    if (list.length >= view.pageCount) {
      notify(notices, CANNOT_DELETE_ALL, 'error');
      return;
    }
    const after = await runner.run(() => commands.deletePages(list));
    if (!after) return;
    navigation.scrollAfterLayout(after, after.page);
    runner.reportStatus(`${after.note ?? 'Страницы удалены'}. Вернуть — ${keyText('undo')}`);
  }

  async function extractPages(pages?: readonly number[]): Promise<void> {
    const view = activeView();
    const list = targets(pages);
    if (!view || list.length === 0) return;
    let path: string | null;
    try {
      path = await shellBridge().dialog.save({
        title: 'Извлечь страницы в новый файл',
        defaultPath: extractedFileName(view.fileName, list),
        filters: [PDF_ONLY],
      });
    } catch (failure) {
      notify(notices, errorText(failure), 'error');
      return;
    }
    if (!path) return;
    const chosen = path;
    await runner.withBusy(async () => {
      try {
        await commands.extractPages(list, chosen);
        runner.reportStatus(`Страницы (${list.length}) сохранены: ${chosen}`);
      } catch (failure) {
        notify(notices, errorText(failure), 'error');
      }
    });
  }

  async function insertBlankAfter(page?: number): Promise<void> {
    if (!activeView()) return;
    const after = highestTarget(page);
    const view = await runner.run(() => commands.insertBlankPage(after));
    if (view) navigation.scrollAfterLayout(view, view.page);
  }

  async function insertFilesAfter(page?: number): Promise<void> {
    const before = activeView();
    if (!before) return;
    let answer: string | string[] | null;
    try {
      answer = await shellBridge().dialog.open({
        title: 'Вставить страницы из файла',
        multiple: true,
        directory: false,
        filters: [PDF_AND_PICTURES],
      });
    } catch (failure) {
      notify(notices, errorText(failure), 'error');
      return;
    }
    const paths = chosenPaths(answer);
    if (paths.length === 0) return;
    const at = highestTarget(page) + 1;
    const view = await runner.run(() => commands.insertFiles(paths, at));
    if (!view) return;
    navigation.scrollAfterLayout(view, at);
    runner.reportStatus(`Вставлено страниц: ${view.pageCount - before.pageCount}. Вернуть как было — ${keyText('undo')}`);
  }

  /** Turns each page in turn by `delta` degrees; a failure on one page does not stop the others. */
  async function rotatePages(pages: readonly number[] | undefined, delta: 90 | -90): Promise<void> {
    if (!activeView()) return;
    for (const page of targets(pages)) {
      const view = await runner.run(() => commands.rotatePage(page, delta));
      if (view?.note) runner.reportStatus(view.note);
    }
  }

  /** Turns the current page. */
  async function rotateCurrent(delta: 90 | -90): Promise<void> {
    const view = activeView();
    if (view) await rotatePages([view.page], delta);
  }

  async function reorderPages(order: number[]): Promise<void> {
    if (!activeView()) return;
    const view = await runner.run(() => commands.reorderPages(order));
    if (!view) return;
    // The pages in view stay where they are, and so does the page the field names: the one the
    // view shows, not the page that was current before, wherever it has gone.
    navigation.scrollAfterLayout(view, view.page, { keepView: true });
    if (view.note) runner.reportStatus(view.note);
  }

  return { deletePages, extractPages, insertBlankAfter, insertFilesAfter, rotatePages, rotateCurrent, reorderPages };
}

export type PageActions = ReturnType<typeof pageActionFlows>;
