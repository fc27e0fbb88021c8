import { useEffect, useRef } from 'react';
import { callCommand, commands, errorText, isErrorKind, listenEvent } from '../commands';
import type { Application } from './application';
import { documentRunner } from '../state/documentRunner';
import { startLaunchWork, type LaunchQuestions } from './launch';
import { runMenuItem } from './menuActions';
import { keyPressOf, shortcutFor } from '../base/shortcuts';
import type { Stores } from '../state';
import { isEditing } from '../state/editing';
import { notify } from '../state/notices';
import { checkForUpdate, updateCheckDue } from '../dialogs/updates';

/**
 * The check for a newer version. When it finds one it becomes the available update; a check
 * the user asked for also says when there is none and why it failed, or, where the program is
 * updated with the system's packages, says so.
 */
export async function runUpdateCheck({ dialogs, notices }: Pick<Stores, 'dialogs' | 'notices'>, silent: boolean): Promise<void> {
  try {
    const found = await checkForUpdate();
    if (found) dialogs.dispatch({ type: 'updateFound', update: found });
    else if (!silent) notify(notices, 'Установлена последняя версия Велкоры', 'info', null);
  } catch (failure) {
    if (silent) return;
    if (isErrorKind(failure, 'update_from_system_packages')) notify(notices, errorText(failure), 'info', null);
    else notify(notices, `Обновления не проверены: ${errorText(failure)}`, 'error', null);
  }
}

/**
 * The root's start-up: the work done once per load of the page (the launch work, build facts,
 * the paths to reopen after an update restart, the update check, the font catalogue), and the
 * subscriptions that live as long as the root (progress events, the menu, the keys). The launch
 * work goes first, from the launch questions the page has already asked when it gives them. The
 * handlers read the stores when they run, so a subscription made once never acts on a stale
 * document. A second mount of the same root, as the development mode's double mount does,
 * starts no work twice.
 */
export function useStartup(app: Application, launch?: LaunchQuestions): void {
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const { stores, flows } = app;
    startLaunchWork(
      {
        open: flows.documents.open,
        restoreAfterCrash: flows.documents.restoreAfterCrash,
        startCompare: flows.comparisons.start,
        notify: (text, kind) => notify(stores.notices, text, kind),
        automation: () => app.automation,
      },
      launch,
    );
    commands
      .buildInfo()
      .then((build) => stores.dialogs.dispatch({ type: 'buildKnown', build }))
      .catch(() => undefined);
    // The paths saved before an update restart open at once, without waiting for one another.
    callCommand<string[]>('restore_paths_take')
      .then((paths) => paths.forEach((path) => void flows.documents.open(path)))
      .catch(() => undefined);
    if (updateCheckDue(Date.now())) void runUpdateCheck(stores, true);
    flows.assistant.loadSettings();
    commands
      .fontCatalog()
      .catch(() => [])
      .then((faces) => stores.editing.dispatch({ type: 'facesLoaded', faces }));
  }, [app, launch]);

  useEffect(() => {
    const { documents, editing, comparisons } = app.stores;
    const runner = documentRunner(app.stores);
    const refreshed = (afterwards?: () => void) => {
      if (!documents.getState().activeView) return;
      commands
        .refresh()
        .then((view) => {
          documents.dispatch({ type: 'viewRefreshed', view });
          afterwards?.();
        })
        .catch(() => undefined);
    };
    const stops = [
      listenEvent('ocr-progress', (progress) => {
        documents.dispatch({ type: 'recognitionProgressed', progress });
        refreshed();
        if (progress.finished) app.flows.search.repeat();
      }),
      listenEvent('enhance-progress', () => refreshed(() => void runner.reloadTabs())),
      listenEvent('compare-progress', app.flows.comparisons.progressed),
      listenEvent('ai-event', app.flows.assistant.received),
      app.flows.assistant.followScope(),
      listenEvent('menu', (id) => runMenuItem(app.table, id)),
    ];
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(keyPressOf(event), {
        editingWord: isEditing(editing.getState()),
        comparisonShown: comparisons.getState().shownId !== null,
        documentTabs: documents.getState().tabs.length,
      });
      if (!action) return;
      if (action !== 'end-editing') event.preventDefault();
      app.table[action]();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      stops.forEach((stop) => stop());
      window.removeEventListener('keydown', onKey);
    };
  }, [app]);
}
