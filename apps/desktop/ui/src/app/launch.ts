/** The work that the root starts once per load of the page, for the way the program was launched. */
import { commands, errorText, listenEvent, startFrameWatch } from '../commands';
import type { CompareOptions, CompareStatus, SourceDto } from '../commands';
import { startSelftest, startTimingRun } from '../selftest';
import type { AutomationHandle } from '../base/automation';
import type { NoticeKind } from '../base/notices';

export interface LaunchContext {
  open: (path: string) => Promise<void>;
  /** Brings the documents back after the web process ended and the page was loaded anew. */
  restoreAfterCrash: () => Promise<void>;
  startCompare: (a: SourceDto, b: SourceDto, options: CompareOptions) => Promise<CompareStatus | null>;
  notify: (text: string, kind?: NoticeKind) => void;
  automation: () => AutomationHandle;
}

/**
 * The two questions that the launch work starts from: whether this load of the page follows the
 * end of its web process, and the file given at launch.
 */
export interface LaunchQuestions {
  afterCrash: Promise<boolean>;
  path: Promise<string | null>;
}

/**
 * Asks both questions at once. The page asks them as it starts, before the interface is first
 * drawn, so that their answers are in by the time the root starts the launch work and the file
 * given at launch opens without waiting for them. A failure is left to the launch work.
 */
export function askLaunchQuestions(): LaunchQuestions {
  const path = commands.launchPath();
  path.catch(() => undefined);
  return { afterCrash: commands.launchAfterCrash().catch(() => false), path };
}

/**
 * Starts the frame watchdog, and then either the restoring of the documents, when this load of
 * the page follows the end of its web process (the launch work was done by the first load), or
 * the launch work. The questions already asked are taken as they are; without them the launch
 * work asks, the file given at launch only on a first load.
 */
export function startLaunchWork(ctx: LaunchContext, asked?: LaunchQuestions): void {
  startFrameWatch();
  (asked?.afterCrash ?? commands.launchAfterCrash().catch(() => false))
    .then((restarted) => (restarted ? ctx.restoreAfterCrash() : startFirstLoadWork(ctx, asked?.path)))
    .catch(() => undefined);
}

/**
 * Starts at once, none waiting for another: the file given at launch, the timing run, the
 * self-test and the comparison given at launch. The back end decides which of them has anything
 * to do.
 */
function startFirstLoadWork(ctx: LaunchContext, askedPath?: Promise<string | null>): void {
  const fail = (failure: unknown) => ctx.notify(errorText(failure), 'error');
  (askedPath ?? commands.launchPath())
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
