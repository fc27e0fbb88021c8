/** The work that the root starts once per load of the page, for the way the program was launched. */
import { commands, errorText, listenEvent, startFrameWatch } from '../commands';
import type { CompareOptions, CompareStatus, SourceDto } from '../commands';
import { startSelftest, startTimingRun } from '../selftest';
import type { AutomationHandle } from './automation';
import type { NoticeKind } from './notices';

export interface LaunchContext {
  open: (path: string) => Promise<void>;
  /** Brings the documents back after the web process ended and the page was loaded anew. */
  restoreAfterCrash: () => Promise<void>;
  startCompare: (a: SourceDto, b: SourceDto, options: CompareOptions) => Promise<CompareStatus | null>;
  notify: (text: string, kind?: NoticeKind) => void;
  automation: () => AutomationHandle;
}

/**
 * Starts the frame watchdog, and then either the restoring of the documents, when this load of
 * the page follows the end of its web process (the launch work was done by the first load), or
 * the launch work.
 */
export function startLaunchWork(ctx: LaunchContext): void {
  startFrameWatch();
  commands
    .launchAfterCrash()
    .catch(() => false)
    .then((restarted) => (restarted ? ctx.restoreAfterCrash() : startFirstLoadWork(ctx)))
    .catch(() => undefined);
}

/**
 * Starts at once, none waiting for another: the file given at launch, the timing run, the
 * self-test and the comparison given at launch. The back end decides which of them has anything
 * to do.
 */
function startFirstLoadWork(ctx: LaunchContext): void {
  const fail = (failure: unknown) => ctx.notify(errorText(failure), 'error');
  commands
    .launchPath()
    .then((path) => (path ? ctx.open(path) : undefined))
    .catch(fail);
  commands
    .launchProbe()
    .then((timing) => {
      if (!timing) return;
      return startTimingRun(
        (query) => commands.search(query),
        (onProgress) => listenEvent('ocr-progress', (payload) => onProgress(payload.finished)),
      );
    })
    .catch(() => undefined);
  commands
    .launchSelftest()
    .then((folder) => (folder ? startSelftest(folder, ctx.automation) : undefined))
    .catch(() => undefined);
  commands
    .launchCompare()
    .then((pair) =>
      pair
        ? ctx.startCompare(
            { kind: 'file', path: pair[0] },
            { kind: 'file', path: pair[1] },
            { ignoreCase: false, ignorePunct: false },
          )
        : undefined,
    )
    .catch(fail);
}
