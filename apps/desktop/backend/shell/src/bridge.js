// The page's bridge to the program, installed by the window before any script of the page runs:
// window.velkoraShell (invoke, listen/unlisten, dialog, process, updater, confirm), the page's
// alert and confirm as native message boxes, and the dispatcher through which the window hands
// events to the listeners.
(() => {
  'use strict';
  if (window.velkoraShell) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velkora;
  if (!channel) return;

  // One request to the window: resolves with the answer's value, rejects with its error text.
  const request = (message) =>
    channel.postMessage(JSON.stringify(message)).then((text) => {
      const answer = JSON.parse(text);
      if (Object.prototype.hasOwnProperty.call(answer, 'err')) throw answer.err;
      return answer.ok;
    });

  const listeners = new Map();
  let nextListener = 1;

  const emit = (event, payload) => {
    for (const [, entry] of Array.from(listeners)) {
      if (entry.event !== event) continue;
      try {
        entry.handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };
  Object.defineProperty(window, '__velkoraShellEmit', { value: emit });

  const bytesOf = (args) => {
    if (args instanceof ArrayBuffer) return Array.from(new Uint8Array(args));
    if (ArrayBuffer.isView(args)) {
      return Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    }
    return null;
  };

  const shell = {
    invoke(command, args) {
      const bytes = bytesOf(args);
      const message = bytes
        ? { kind: 'invoke', command: String(command), bytes }
        : { kind: 'invoke', command: String(command), args: args === undefined ? {} : args };
      return request(message);
    },
    listen(event, handler) {
      const id = nextListener++;
      listeners.set(id, { event: String(event), handler });
      return Promise.resolve(id);
    },
    unlisten(id) {
      listeners.delete(id);
    },
    dialog: {
      open: (options) => request({ kind: 'dialog-open', options: options || {} }),
      save: (options) => request({ kind: 'dialog-save', options: options || {} }),
    },
    process: {
      restart: () => request({ kind: 'restart' }).then(() => undefined),
    },
    updater: {
      check: () => request({ kind: 'update-check' }),
    },
    confirm: (message, options) =>
      request({ kind: 'confirm', message: String(message), options: options || {} }),
  };
  window.velkoraShell = shell;

  // The page's own boxes become native ones; confirm answers with a promise.
  window.alert = (message) => {
    request({ kind: 'message', message: message === undefined ? '' : String(message) }).catch(
      () => undefined,
    );
  };
  window.confirm = (message) => shell.confirm(message === undefined ? '' : String(message));

  // Text fields undo and redo with Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, which the web view does not
  // do by itself; handled here, these keys do not reach the menu's "Отменить".
  const editable = (element) =>
    element instanceof HTMLTextAreaElement ||
    (element instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit', 'reset',
      'file', 'image', 'range', 'color'].includes(element.type)) ||
    (element instanceof HTMLElement && element.isContentEditable);
  // The window hands the keys that text fields use (Ctrl with the arrows, Home, End…) to the
  // page alone while such a field has the focus, so it is told where the focus lies. Each key
  // press checks it again before the window hears how the page took that key: a field that was
  // removed while focused tells no one.
  let inField = false;
  const reportField = () => {
    const now = editable(document.activeElement);
    if (now === inField) return;
    inField = now;
    request({ kind: 'field-focus', editing: now }).catch(() => undefined);
  };
  // The window draws tooltips above the page, where they would cover a menu of the page: while
  // one is open the window shows none and withdraws the one shown.
  let menuOpen = false;
  const watchMenus = () => {
    const now = document.querySelector('[role="menu"]') !== null;
    if (now === menuOpen) return;
    menuOpen = now;
    request({ kind: 'tooltips', shown: !now }).catch(() => undefined);
  };
  new MutationObserver(watchMenus).observe(document, { subtree: true, childList: true });

  window.addEventListener('focusin', reportField, true);
  window.addEventListener('focusout', reportField, true);
  window.addEventListener('keydown', reportField, true);

  window.addEventListener(
    'keydown',
    (event) => {
      if (!event.ctrlKey || event.altKey || event.metaKey || event.defaultPrevented) return;
      if (!editable(event.target)) return;
      const key = event.key.toLowerCase();
      const command =
        key === 'z' ? (event.shiftKey ? 'redo' : 'undo') : key === 'y' && !event.shiftKey ? 'redo' : null;
      if (command === null) return;
      event.preventDefault();
      document.execCommand(command);
    },
    true,
  );
})();
