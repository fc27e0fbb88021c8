/**
 * The document flows of the root: opening with the password loop, tabs, closing, saving,
 * export, printing, passwords, enhancement, undo. Each flow reads the root's latest state
 * through the context, runs its commands through the document runner and reports what came of
 * it; failures are the runner's error notices unless a flow says otherwise.
 */
import { commands, errorText, PASSWORD_REQUIRED, WRONG_PASSWORD } from '../commands';
import { chosenPaths, OPEN_FILTERS, PDF_ONLY } from './fileFilters';
import type { FlowContext } from './flowContext';
import { baseName, fileNameOf } from './names';

/** Print requests closer than this to the last accepted one are dropped. */
export const PRINT_REPEAT_MS = 1000;

export const WRONG_PASSWORD_TEXT = 'Неверный пароль';
export const NO_PASSWORD_TEXT = 'У документа нет пароля';

export function documentFlows(ctx: FlowContext) {
  const { docs, nav, search } = ctx;

  /** Runs `work` on the shell's dialogs; a refusal of the shell becomes an error notice. */
  async function ask<T>(work: () => Promise<T>): Promise<T | null> {
    try {
      return await work();
    } catch (failure) {
      ctx.notify(errorText(failure), 'error');
      return null;
    }
  }

  /**
   * Opens a file. A password that is needed or wrong opens the password dialog for the file
   * instead of an error and leaves the active document as it was; once the open ends in any
   * other way, that file's password request is dropped.
   */
  async function open(path: string, password?: string): Promise<void> {
    docs.clearLastAction();
    search.clear();
    ctx.forgetRecognition();
    let passwordError: string | null = null;
    const view = await docs.run(async () => {
      try {
        return await commands.openDocument(path, password ?? null);
      } catch (failure) {
        const text = errorText(failure);
        if (text.includes(WRONG_PASSWORD)) passwordError = WRONG_PASSWORD_TEXT;
        else if (text.includes(PASSWORD_REQUIRED)) passwordError = '';
        else throw failure;
        return docs.view();
      }
    });
    if (passwordError !== null) {
      const error: string = passwordError;
      ctx.setPasswordRequest({ kind: 'open', path, fileName: fileNameOf(path), ...(error ? { error } : {}) });
      return;
    }
    const request = ctx.passwordRequest();
    if (request?.kind === 'open' && request.path === path) ctx.setPasswordRequest(null);
    if (view) nav.scrollTo({ page: 0 });
  }

  /** Opens the given files one after another, each open waiting for the previous one. */
  async function openAll(paths: readonly string[]): Promise<void> {
    for (const path of paths) await open(path);
  }

  async function openDialog(): Promise<void> {
    const answer = await ask(() =>
      ctx.shell().dialog.open({ title: 'Открыть', multiple: true, directory: false, filters: OPEN_FILTERS }),
    );
    await openAll(chosenPaths(answer));
  }

  /** The password dialog's answer: sets a password on the document, or opens the file with it. */
  async function submitPassword(password: string): Promise<void> {
    const request = ctx.passwordRequest();
    if (!request) return;
    if (request.kind === 'open') {
      await open(request.path, password);
      return;
    }
    ctx.setPasswordRequest(null);
    const view = await docs.run(() => commands.protect(password));
    if (view) docs.reportStatus('Пароль поставится при сохранении — ⌘S');
  }

  async function activate(id: number): Promise<void> {
    search.clear();
    ctx.hideComparison();
    const view = await docs.run(() => commands.activate(id));
    if (view) nav.scrollTo({ page: view.page });
  }

  async function close(id: number): Promise<void> {
    const tab = docs.tabList().find((t) => t.id === id);
    if (tab?.modified) {
      const sure = await ctx
        .shell()
        .confirm(`В «${tab.fileName}» есть несохранённые правки. Закрыть без сохранения?`, {
          title: 'Закрыть документ',
          kind: 'warning',
          okLabel: 'Закрыть',
          cancelLabel: 'Отмена',
        })
        .catch(() => false);
      if (!sure) return;
    }
    search.clear();
    docs.clearLastAction();
    await docs.run(() => commands.close(id));
  }

  async function saveAs(): Promise<void> {
    const view = docs.view();
    if (!view) return;
    const base = baseName(view.fileName);
    const path = await ask(() =>
      ctx.shell().dialog.save({
        title: 'Сохранить как…',
        defaultPath: view.needsSaveAs ? `${base}.pdf` : `${base}-исправленный.pdf`,
        filters: [PDF_ONLY],
      }),
    );
    if (!path) return;
    if (await docs.run(() => commands.saveAs(path))) docs.reportStatus(`Сохранено: ${path}`);
  }

  async function save(): Promise<void> {
    const view = docs.view();
    if (!view || !view.modified) return;
    if (view.needsSaveAs) {
      await saveAs();
      return;
    }
    if (await docs.run(() => commands.save())) docs.reportStatus(`Сохранено: ${view.fileName}`);
  }

  async function exportMarkdown(): Promise<void> {
    const view = docs.view();
    if (!view) return;
    const path = await ask(() =>
      ctx.shell().dialog.save({
        title: 'Экспорт в Markdown',
        defaultPath: `${baseName(view.fileName)}.md`,
        filters: [{ name: 'Markdown', extensions: ['md'] }],
      }),
    );
    if (!path) return;
    await docs.withBusy(async () => {
      try {
        const written = await commands.exportMarkdown(path);
        docs.reportStatus(`Markdown записан: ${written}`);
      } catch (failure) {
        ctx.notify(errorText(failure), 'error');
      }
    });
  }

  function print(): void {
    if (!docs.view()) return;
    const now = Date.now();
    if (now - ctx.lastPrint.current < PRINT_REPEAT_MS) return;
    ctx.lastPrint.current = now;
    commands.print().catch((failure) => ctx.notify(errorText(failure), 'error'));
  }

  function protect(): void {
    const view = docs.view();
    if (view) ctx.setPasswordRequest({ kind: 'set', fileName: view.fileName });
  }

  async function unprotect(): Promise<void> {
    const view = docs.view();
    if (!view || !view.protected) {
      ctx.notify(NO_PASSWORD_TEXT);
      return;
    }
    if (await docs.run(() => commands.unprotect())) docs.reportStatus('Пароль будет снят при сохранении — ⌘S');
  }

  /** Switches the enhanced pictures of scans on or off. */
  async function toggleEnhance(): Promise<void> {
    const view = docs.view();
    if (!view) return;
    docs.clearLastAction();
    await docs.run(() => (view.enhance.applied ? commands.restore() : commands.enhance()));
  }

  async function undo(): Promise<void> {
    const before = docs.view();
    if (!before?.canUndo) return;
    const view = await docs.run(() => commands.undo());
    if (!view) return;
    if (view.layout !== before.layout) nav.scrollAfterLayout(view, view.page);
    if (view.note) docs.reportStatus(view.note);
  }

  return {
    open,
    openAll,
    openDialog,
    submitPassword,
    activate,
    close,
    save,
    saveAs,
    exportMarkdown,
    print,
    protect,
    unprotect,
    toggleEnhance,
    /** The menu's "enhance": only while no enhancement is applied. */
    enhance: () => (docs.view()?.enhance.applied === false ? toggleEnhance() : undefined),
    /** The menu's "restore": only while an enhancement is applied. */
    restore: () => (docs.view()?.enhance.applied ? toggleEnhance() : undefined),
    undo,
  };
}

export type DocumentFlows = ReturnType<typeof documentFlows>;
