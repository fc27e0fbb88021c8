/**
 * The document flows of the root: opening with the password loop, tabs, closing, saving,
 * export, printing, passwords, enhancement, undo. Each flow reads the stores whenever it needs
 * them, also after it has awaited, runs its commands through the document runner and reports
 * what came of it; failures are the runner's error notices unless a flow says otherwise.
 */
import { commands, errorText, isErrorKind, shellBridge, type DocumentView } from '../commands';
import { documentRunner } from '../state/documentRunner';
import { chosenPaths, OPEN_FILTERS, PDF_ONLY } from '../base/fileFilters';
import { keyText } from '../base/keys';
import { navigationFlows } from '../state/navigationFlows';
import { baseName, fileNameOf } from '../base/names';
import type { Stores } from '../state';
import { notify } from '../state/notices';

/** Print requests closer than this to the last accepted one are dropped. */
export const PRINT_REPEAT_MS = 1000;

export const WRONG_PASSWORD_TEXT = 'Неверный пароль';
export const NO_PASSWORD_TEXT = 'У документа нет пароля';
export const RESTARTED_TEXT = 'Окно интерфейса перезапущено после сбоя; несохранённые правки на месте';

/** Runs `work` on the shell's dialogs; a refusal of the shell becomes an error notice. */
export async function askShell<T>(notices: Stores['notices'], work: () => Promise<T>): Promise<T | null> {
  try {
    return await work();
  } catch (failure) {
    notify(notices, errorText(failure), 'error');
    return null;
  }
}

/** Before another document takes the view: no search and no recognition progress of the old one. */
export function forgetShownDocument({ search, documents }: Pick<Stores, 'search' | 'documents'>): void {
  search.dispatch({ type: 'cleared' });
  documents.dispatch({ type: 'recognitionProgressed', progress: null });
}

export type DocumentFlowStores = Pick<
  Stores,
  'documents' | 'view' | 'search' | 'editing' | 'notices' | 'dialogs' | 'comparisons' | 'assistant'
>;

/** The flows of one root: each root makes them once, as they remember the last print request. */
export function documentFlows(stores: DocumentFlowStores) {
  const { documents, search, notices, dialogs } = stores;
  const runner = documentRunner(stores);
  const navigation = navigationFlows(stores);
  const activeView = () => documents.getState().activeView;
  const ask = <T>(work: () => Promise<T>) => askShell(notices, work);
  /** When the last print request was accepted, in milliseconds since 1970 (0: never). */
  let lastPrint = 0;

  /**
   * Opens a file. A password that is needed or wrong opens the password dialog for the file
   * instead of an error and leaves the active document as it was; once the open ends in any
   * other way, that file's password request is dropped.
   */
  async function open(path: string, password?: string): Promise<void> {
    documents.dispatch({ type: 'statusCleared' });
    forgetShownDocument(stores);
    let passwordError: string | null = null;
    const view = await runner.run(async () => {
      try {
        return await commands.openDocument(path, password ?? null);
      } catch (failure) {
        // The two kinds answer their text whole: a text that merely contains one (a file named
        // so) is an ordinary failure.
        if (isErrorKind(failure, 'wrong_password')) passwordError = WRONG_PASSWORD_TEXT;
        else if (isErrorKind(failure, 'password_required')) passwordError = '';
        else throw failure;
        return activeView();
      }
    });
    if (passwordError !== null) {
      const error: string = passwordError;
      const request = { kind: 'open', path, fileName: fileNameOf(path), ...(error ? { error } : {}) } as const;
      dialogs.dispatch({ type: 'passwordAsked', request });
      return;
    }
    const request = dialogs.getState().password;
    if (request?.kind === 'open' && request.path === path) dialogs.dispatch({ type: 'passwordAsked', request: null });
    if (view) navigation.scrollTo({ page: 0 });
  }

  /** Opens the given files one after another, each open waiting for the previous one. */
  async function openAll(paths: readonly string[]): Promise<void> {
    for (const path of paths) await open(path);
  }

  async function openDialog(): Promise<void> {
    const answer = await ask(() =>
      shellBridge().dialog.open({ title: 'Открыть', multiple: true, directory: false, filters: OPEN_FILTERS }),
    );
    await openAll(chosenPaths(answer));
  }

  /**
   * Changes the document's password (`password`), or removes it (null), with the owner password
   * when one is given. A file whose permissions are restricted answers that it needs the owner
   * password, or that the one given is wrong: the password dialog then asks for it.
   */
  async function changeProtection(password: string | null, owner: string | null): Promise<void> {
    const before = activeView();
    const fileName = before?.fileName ?? '';
    let asked: string | null = null;
    const view = await runner.run(async () => {
      try {
        return await (password === null ? commands.unprotect(owner) : commands.protect(password, owner));
      } catch (failure) {
        if (isErrorKind(failure, 'owner_password_to_change') || isErrorKind(failure, 'owner_password_to_remove'))
          asked = '';
        else if (isErrorKind(failure, 'wrong_owner_password')) asked = errorText(failure);
        else throw failure;
        return activeView();
      }
    });
    if (asked !== null) {
      const error: string = asked;
      dialogs.dispatch({
        type: 'passwordAsked',
        request: { kind: 'owner', fileName, password, ...(error ? { error } : {}) },
      });
      return;
    }
    if (!view) return;
    const change =
      password !== null
        ? 'Пароль поставится'
        : !before?.protected
          ? 'Пароль владельца и ограничения прав будут сняты'
          : before.restricted
            ? 'Пароль и ограничения прав будут сняты'
            : 'Пароль будет снят';
    runner.reportStatus(`${change} при сохранении — ${keyText('save')}`);
  }

  /** The password dialog's answer: sets a password on the document, opens the file with it, or gives the owner password. */
  async function submitPassword(password: string): Promise<void> {
    const request = dialogs.getState().password;
    if (!request) return;
    if (request.kind === 'open') {
      await open(request.path, password);
      return;
    }
    dialogs.dispatch({ type: 'passwordAsked', request: null });
    if (request.kind === 'owner') await changeProtection(request.password, password);
    else await changeProtection(password, null);
  }

  async function activate(id: number): Promise<void> {
    search.dispatch({ type: 'cleared' });
    stores.comparisons.dispatch({ type: 'hidden' });
    const view = await runner.run(() => commands.activate(id));
    if (view) navigation.scrollTo({ page: view.page });
  }

  async function close(id: number): Promise<void> {
    const tab = documents.getState().tabs.find((t) => t.id === id);
    if (tab?.modified) {
      const sure = await shellBridge()
        .confirm(`В «${tab.fileName}» есть несохранённые правки. Закрыть без сохранения?`, {
          title: 'Закрыть документ',
          kind: 'warning',
          okLabel: 'Закрыть',
          cancelLabel: 'Отмена',
        })
        .catch(() => false);
      if (!sure) return;
    }
    search.dispatch({ type: 'cleared' });
    documents.dispatch({ type: 'statusCleared' });
    await runner.run(() => commands.close(id));
  }

  async function saveAs(): Promise<void> {
    const view = activeView();
    if (!view) return;
    const base = baseName(view.fileName);
    const path = await ask(() =>
      shellBridge().dialog.save({
        title: 'Сохранить как…',
        defaultPath: view.needsSaveAs ? `${base}.pdf` : `${base}-исправленный.pdf`,
        filters: [PDF_ONLY],
      }),
    );
    if (!path) return;
    await saveWith((replace) => commands.saveAs(path, replace || null), path);
  }

  /**
   * Runs a save; a refusal that leaves another way open asks for it: a read-only file offers
   * «Сохранить как…», a file another program changed offers to replace it anyway or to save
   * under another name. Other failures are the runner's notices.
   */
  /** A refusal to replace what another program put at the target, which the user may overrule. */
  const replaceable = (failure: unknown) =>
    isErrorKind(failure, 'changed_on_disk') || isErrorKind(failure, 'appeared_on_disk');

  async function saveWith(save: (replace: boolean) => Promise<DocumentView>, name: string): Promise<void> {
    // A saved document's edits are kept: no undo takes back an applied proposal after it.
    const write = async (replace: boolean) => {
      const view = await save(replace);
      stores.assistant.dispatch({ type: 'editsKept', doc: view.id });
      return view;
    };
    let refusal: string | null = null;
    const saved = await runner.run(async () => {
      try {
        return await write(false);
      } catch (failure) {
        if (!isErrorKind(failure, 'read_only_file') && !replaceable(failure)) throw failure;
        refusal = errorText(failure);
        return activeView();
      }
    });
    if (refusal !== null) {
      const text: string = refusal;
      const changed = replaceable(text);
      const choice = await shellBridge()
        .confirm(changed ? `${text}. Заменить его своей версией?` : `${text}. Сохранить документ под другим именем?`, {
          title: 'Сохранение',
          kind: 'warning',
          okLabel: changed ? 'Заменить' : 'Сохранить как…',
          cancelLabel: changed ? 'Сохранить как…' : 'Отмена',
        })
        .catch(() => null);
      if (choice === null) return;
      if (changed && choice) {
        if (await runner.run(() => write(true))) runner.reportStatus(`Сохранено: ${name}`);
      } else if (changed || choice) {
        await saveAs();
      }
      return;
    }
    if (saved) runner.reportStatus(`Сохранено: ${name}`);
  }

  async function save(): Promise<void> {
    const view = activeView();
    if (!view || !view.modified) return;
    if (view.needsSaveAs) {
      await saveAs();
      return;
    }
    await saveWith((replace) => commands.save(replace || null), view.fileName);
  }

  async function exportMarkdown(): Promise<void> {
    const view = activeView();
    if (!view) return;
    const path = await ask(() =>
      shellBridge().dialog.save({
        title: 'Экспорт в Markdown',
        defaultPath: `${baseName(view.fileName)}.md`,
        filters: [{ name: 'Markdown', extensions: ['md'] }],
      }),
    );
    if (!path) return;
    await runner.withBusy(async () => {
      try {
        const written = await commands.exportMarkdown(path);
        runner.reportStatus(`Markdown записан: ${written}`);
      } catch (failure) {
        notify(notices, errorText(failure), 'error');
      }
    });
  }

  function print(): void {
    if (!activeView()) return;
    const now = Date.now();
    if (now - lastPrint < PRINT_REPEAT_MS) return;
    lastPrint = now;
    commands.print().catch((failure) => notify(notices, errorText(failure), 'error'));
  }

  function protect(): void {
    const view = activeView();
    if (view) dialogs.dispatch({ type: 'passwordAsked', request: { kind: 'set', fileName: view.fileName } });
  }

  async function unprotect(): Promise<void> {
    const view = activeView();
    if (!view || (!view.protected && !view.restricted)) {
      notify(notices, NO_PASSWORD_TEXT);
      return;
    }
    await changeProtection(null, null);
  }

  /** Switches the enhanced pictures of scans on or off. */
  async function toggleEnhance(): Promise<void> {
    const view = activeView();
    if (!view) return;
    documents.dispatch({ type: 'statusCleared' });
    await runner.run(() => (view.enhance.applied ? commands.restore() : commands.enhance()));
  }

  /** Goes back to the scans as they were; when it cannot (a save kept the enhanced pictures), the back end says why. */
  async function restoreOriginal(): Promise<void> {
    if (!activeView()) return;
    documents.dispatch({ type: 'statusCleared' });
    await runner.run(() => commands.restore());
  }

  async function undo(): Promise<void> {
    const before = activeView();
    if (!before?.canUndo) return;
    const view = await runner.run(() => commands.undo());
    if (!view) return;
    // The last action may be the edit taken back: only the undo's own note stands after it.
    documents.dispatch({ type: 'statusCleared' });
    stores.assistant.dispatch({ type: 'editsUndone', doc: view.id, edits: view.edits });
    // The pages the user is looking at stay where they are; the page the undo changed is brought
    // into view only when none of it is shown.
    if (view.layout !== before.layout) navigation.scrollAfterLayout(view, view.page, { whenHidden: true });
    if (view.note) runner.reportStatus(view.note);
  }

  /**
   * After the window's web process ended and the interface was loaded anew: the tabs and the
   * active document come back from the back end, which kept them with their changes.
   */
  async function restoreAfterCrash(): Promise<void> {
    const tabs = await commands.tabs().catch(() => []);
    if (tabs.length > 0) {
      const view = await runner.run(() => commands.refresh());
      if (view) navigation.scrollTo({ page: view.page });
    }
    notify(notices, RESTARTED_TEXT);
  }

  return {
    open,
    openAll,
    restoreAfterCrash,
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
    enhance: () => (activeView()?.enhance.applied === false ? toggleEnhance() : undefined),
    /** The menu's "restore". */
    restore: restoreOriginal,
    undo,
  };
}

export type DocumentFlows = ReturnType<typeof documentFlows>;
