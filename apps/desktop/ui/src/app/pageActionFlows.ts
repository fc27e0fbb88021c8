/**
 * The page actions of the root, which the thumbnails' menu, the window menu and the assistant
 * start alike: with no pages given they act on the selected pages, else on the current page.
 */
import { commands, errorText } from '../commands';
import { chosenPaths, PDF_AND_PICTURES, PDF_ONLY } from './fileFilters';
import type { FlowContext } from './flowContext';
import { extractedFileName, pageTargets } from './pageActions';

export const CANNOT_DELETE_ALL = 'Нельзя удалить все страницы документа';

export function pageActionFlows(ctx: FlowContext) {
  const { docs, nav } = ctx;

  const targets = (given?: readonly number[]) => {
    const view = docs.view();
    return view ? pageTargets(given, ctx.selectedPages(), view.page, view.pageCount) : [];
  };
  const highestTarget = (given?: number) => given ?? Math.max(...targets());

  async function deletePages(pages?: readonly number[]): Promise<void> {
    const view = docs.view();
    const list = targets(pages);
    if (!view || list.length === 0) return;
    if (list.length >= view.pageCount) {
      ctx.notify(CANNOT_DELETE_ALL, 'error');
      return;
    }
    const after = await docs.run(() => commands.deletePages(list));
    if (!after) return;
    nav.scrollAfterLayout(after, after.page);
    docs.reportStatus(`${after.note ?? 'Страницы удалены'}. Вернуть — ⌘Z`);
  }

  async function extractPages(pages?: readonly number[]): Promise<void> {
    const view = docs.view();
    const list = targets(pages);
    if (!view || list.length === 0) return;
    let path: string | null;
    try {
      path = await ctx.shell().dialog.save({
        title: 'Извлечь страницы в новый файл',
        defaultPath: extractedFileName(view.fileName, list),
        filters: [PDF_ONLY],
      });
    } catch (failure) {
      ctx.notify(errorText(failure), 'error');
      return;
    }
    if (!path) return;
    const chosen = path;
    await docs.withBusy(async () => {
      try {
        await commands.extractPages(list, chosen);
        docs.reportStatus(`Страницы (${list.length}) сохранены: ${chosen}`);
      } catch (failure) {
        ctx.notify(errorText(failure), 'error');
      }
    });
  }

  async function insertBlankAfter(page?: number): Promise<void> {
    if (!docs.view()) return;
    const after = highestTarget(page);
    const view = await docs.run(() => commands.insertBlankPage(after));
    if (view) nav.scrollAfterLayout(view, view.page);
  }

  async function insertFilesAfter(page?: number): Promise<void> {
    const before = docs.view();
    if (!before) return;
    let answer: string | string[] | null;
    try {
      answer = await ctx.shell().dialog.open({
        title: 'Вставить страницы из файла',
        multiple: true,
        directory: false,
        filters: [PDF_AND_PICTURES],
      });
    } catch (failure) {
      ctx.notify(errorText(failure), 'error');
      return;
    }
    const paths = chosenPaths(answer);
    if (paths.length === 0) return;
    const at = highestTarget(page) + 1;
    const view = await docs.run(() => commands.insertFiles(paths, at));
    if (!view) return;
    nav.scrollAfterLayout(view, at);
    docs.reportStatus(`Вставлено страниц: ${view.pageCount - before.pageCount}. Вернуть как было — ⌘Z`);
  }

  /** Turns each page in turn by `delta` degrees; a failure on one page does not stop the others. */
  async function rotatePages(pages: readonly number[] | undefined, delta: 90 | -90): Promise<void> {
    if (!docs.view()) return;
    for (const page of targets(pages)) {
      const view = await docs.run(() => commands.rotatePage(page, delta));
      if (view?.note) docs.reportStatus(view.note);
    }
  }

  /** Turns the current page. */
  async function rotateCurrent(delta: 90 | -90): Promise<void> {
    const view = docs.view();
    if (view) await rotatePages([view.page], delta);
  }

  async function reorderPages(order: number[]): Promise<void> {
    if (!docs.view()) return;
    const view = await docs.run(() => commands.reorderPages(order));
    if (view?.note) docs.reportStatus(view.note);
  }

  return { deletePages, extractPages, insertBlankAfter, insertFilesAfter, rotatePages, rotateCurrent, reorderPages };
}

export type PageActions = ReturnType<typeof pageActionFlows>;
