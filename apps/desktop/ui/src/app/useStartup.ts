import { useEffect, useRef } from 'react';
import { callCommand, commands, listenEvent } from '../commands';
import { startLaunchWork } from './launch';
import { runMenuItem } from './menuActions';
import { keyPressOf, shortcutFor } from './shortcuts';
import type { Application } from './useApplication';
import { checkForUpdate, updateCheckDue } from './updates';

/**
 * The check for a newer version. When it finds one it becomes the available update; a check
 * the user asked for also says when there is none and why it failed.
 */
export async function runUpdateCheck(app: Application, silent: boolean): Promise<void> {
  try {
    const found = await checkForUpdate();
    if (found) app.setUpdate(found);
    else if (!silent) app.notices.notify('Установлена последняя версия Велкоры');
  } catch (failure) {
    if (!silent) app.notices.notify(`Обновления не проверены: ${String(failure)}`, 'error');
  }
}

/**
 * The root's start-up: the work done once per load of the page (build facts, the paths to
 * reopen after an update, the update check, the font catalogue, the launch work), and the
 * subscriptions that live as long as the root (progress events, the menu, the keys). Every
 * handler reaches the latest state through a reference that each render updates, so a
 * subscription made once never acts on a stale document. A second mount of the same root, as
 * the development mode's double mount does, starts no work twice.
 */
export function useStartup(app: Application): void {
  const latest = useRef(app);
  latest.current = app;
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    commands
      .buildInfo()
      .then((info) => latest.current.setBuild(info))
      .catch(() => undefined);
    // The paths saved before an update restart open at once, without waiting for one another.
    callCommand<string[]>('restore_paths_take')
      .then((paths) => paths.forEach((path) => void latest.current.flows.open(path)))
      .catch(() => undefined);
    if (updateCheckDue(Date.now())) void runUpdateCheck(latest.current, true);
    commands
      .fontCatalog()
      .then((faces) => latest.current.setFaces(faces))
      .catch(() => latest.current.setFaces([]));
    startLaunchWork({
      open: (path) => latest.current.flows.open(path),
      startCompare: (a, b, options) => latest.current.comparisons.start(a, b, options),
      notify: (text, kind) => latest.current.notices.notify(text, kind),
      automation: () => latest.current.automation,
    });
  }, []);

  useEffect(() => {
    const refreshed = (afterwards?: () => void) => {
      if (!latest.current.docs.view()) return;
      commands
        .refresh()
        .then((view) => {
          latest.current.docs.takeRefreshed(view);
          afterwards?.();
        })
        .catch(() => undefined);
    };
    const stops = [
      listenEvent('ocr-progress', (payload) => {
        const app = latest.current;
        app.setRecognition(payload);
        refreshed();
        if (payload.finished) app.search.repeat();
      }),
      listenEvent('enhance-progress', () => refreshed(() => void latest.current.docs.reloadTabs())),
      listenEvent('menu', (id) => runMenuItem(latest.current.table, id)),
    ];
    const onKey = (event: KeyboardEvent) => {
      const app = latest.current;
      const action = shortcutFor(keyPressOf(event), {
        editingWord: app.editing.isEditing(),
        comparisonShown: app.comparisons.shownId !== null,
        documentTabs: app.docs.tabList().length,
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
  }, []);
}

