/**
 * The page's only way out to the program: the bridge object that the desktop window installs
 * with a user script before the page loads, as `window.velkoraShell`. The window implements this
 * interface; the tests' mock back end implements it too.
 *
 * Every method may be called at any time from the page's one thread; none of them blocks.
 */

/** JSON object of command arguments, keyed by the command's argument keys. */
export type CommandArgs = Record<string, unknown>;

/** A handler of one event; the payload is the event's JSON value as the program sent it. */
export type EventHandler = (payload: unknown) => void;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  /** Choose a folder instead of files. */
  directory?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  /** Suggested file name or full path. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface ConfirmOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  cancelLabel?: string;
}

export interface DialogService {
  /**
   * The system's open dialog. Answers the chosen path (one file or a folder), the chosen paths
   * when `multiple` is set, or null when the user cancelled.
   */
  open(options: OpenDialogOptions): Promise<string | string[] | null>;
  /** The system's save dialog: the chosen path, or null when the user cancelled. */
  save(options: SaveDialogOptions): Promise<string | null>;
}

export interface ProcessService {
  /** Starts the program anew and ends this run; rejects with the shell's text when it cannot. */
  restart(): Promise<void>;
}

/** Progress of an update download as the updater reports it. */
export type UpdaterEvent =
  | { event: 'Started'; contentLength: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

export interface ShellUpdate {
  version: string;
  notes: string;
  date: string | null;
  downloadAndInstall(onEvent: (event: UpdaterEvent) => void): Promise<void>;
}

export interface UpdaterService {
  /** Asks the configured update feed; null when there is no newer version (always on Linux). */
  check(): Promise<ShellUpdate | null>;
}

/** What the shell sends to the page while files are dragged over the window. */
export interface DragDropPayload {
  /** The dragged files' paths; empty for "enter" and "over" when the shell cannot tell yet. */
  paths: string[];
  /** The pointer in CSS pixels of the page. */
  position: { x: number; y: number };
}

/**
 * The shell's own drag-and-drop events, delivered through `listen` like the program's events.
 * The page subscribes to them only through the on-demand module `webview`.
 */
export const DRAG_DROP_EVENTS = {
  enter: 'shell:drag-enter',
  over: 'shell:drag-over',
  drop: 'shell:drag-drop',
  leave: 'shell:drag-leave',
} as const;

export interface ShellBridge {
  /**
   * Calls a program command with a JSON object of arguments. Resolves with the command's JSON
   * result; rejects with its error, which is one text (a Russian sentence, or an English text of
   * the shell for an unknown command or bad arguments).
   */
  invoke(command: string, args: CommandArgs): Promise<unknown>;
  /**
   * Subscribes to a named event from any sender. Resolves with the subscription's id, which
   * `unlisten` takes; the handler runs on the page's thread once per event, in sending order.
   */
  listen(event: string, handler: EventHandler): Promise<number>;
  /** Ends a subscription; an unknown id is ignored. */
  unlisten(id: number): void;
  dialog: DialogService;
  process: ProcessService;
  updater: UpdaterService;
  /**
   * A question in the system's message box. Resolves true when the OK button was chosen, false
   * for the other button or when the box was closed.
   */
  confirm(message: string, options?: ConfirmOptions): Promise<boolean>;
}

declare global {
  interface Window {
    velkoraShell?: ShellBridge;
  }
}

/** The text of every call made while the page runs outside the program's window. */
export const NO_BRIDGE_TEXT = 'Нет связи с программой: страница открыта не в окне Велкоры';

const missingBridge: ShellBridge = {
  invoke: () => Promise.reject(NO_BRIDGE_TEXT),
  listen: () => Promise.reject(NO_BRIDGE_TEXT),
  unlisten: () => undefined,
  dialog: {
    open: () => Promise.reject(NO_BRIDGE_TEXT),
    save: () => Promise.reject(NO_BRIDGE_TEXT),
  },
  process: { restart: () => Promise.reject(NO_BRIDGE_TEXT) },
  updater: { check: () => Promise.reject(NO_BRIDGE_TEXT) },
  confirm: () => Promise.reject(NO_BRIDGE_TEXT),
};

/** True when the page runs inside the program's window. */
export function hasShellBridge(): boolean {
  return typeof window !== 'undefined' && window.velkoraShell !== undefined;
}

/**
 * The bridge of the window, read at every call so that a bridge installed late (or replaced by
 * a test) is used. Outside the window every call fails with `NO_BRIDGE_TEXT`.
 */
export function shellBridge(): ShellBridge {
  return (typeof window !== 'undefined' && window.velkoraShell) || missingBridge;
}
