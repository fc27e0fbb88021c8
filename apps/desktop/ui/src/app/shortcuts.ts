/** The page's own keyboard shortcuts, resolved to the actions they start. */
import type { MenuId } from '../commands';

/** The actions of keys: the window menu's ids and a few that only keys start. */
export type ShortcutAction =
  | MenuId
  | 'end-editing'
  | 'compare-sync'
  | 'compare-next-change'
  | 'compare-prev-change';

/** The parts of a key press that decide its action. */
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  /** The press was made in an input field, a select or a text area. */
  inField: boolean;
}

/** The state that the shortcuts depend on. */
export interface ShortcutState {
  editingWord: boolean;
  comparisonShown: boolean;
  documentTabs: number;
}

export function isField(target: EventTarget | null): boolean {
  return target instanceof Element && ['INPUT', 'SELECT', 'TEXTAREA'].includes(target.tagName);
}

export function keyPressOf(event: KeyboardEvent): KeyPress {
  return {
    key: event.key,
    code: event.code,
    ctrlKey: event.ctrlKey,
    metaKey: event.metaKey,
    altKey: event.altKey,
    shiftKey: event.shiftKey,
    inField: isField(event.target),
  };
}

function withAlt(key: string, code: string, state: ShortcutState): ShortcutAction | null {
  const is = (letter: string) => key === letter || code === `Key${letter.toUpperCase()}`;
  if (is('s')) return 'toggle-sidebar';
  if (is('i')) return 'toggle-inspector';
  if (is('g')) return 'go-to-page';
  if (is('c')) return 'compare';
  if (is('j')) return 'assistant';
  if (!state.comparisonShown) return null;
  if (is('l')) return 'compare-sync';
  if (key === 'arrowdown') return 'compare-next-change';
  if (key === 'arrowup') return 'compare-prev-change';
  return null;
}

function withCommand(press: KeyPress, key: string, state: ShortcutState): ShortcutAction | null {
  const { shiftKey: shift, code, inField } = press;
  switch (key) {
    case 'z':
      return state.editingWord || inField ? null : 'undo';
    case 'f':
      return 'find';
    case 'o':
      return 'open';
    case 's':
      return shift ? 'save-as' : 'save';
    case ',':
      return 'settings';
    case 'r':
      return shift ? 'rotate-ccw' : 'rotate-cw';
    case 'w':
      return 'close';
    case 'tab':
      if (state.documentTabs <= 1) return null;
      return shift ? 'prev-tab' : 'next-tab';
    case '=':
    case '+':
      return 'zoom-in';
    case '-':
      return 'zoom-out';
    case '0':
      return 'zoom-fit';
    case '9':
      return 'zoom-page';
    case '1':
      return 'zoom-actual';
    case 'arrowup':
      return inField ? null : 'prev-page';
    case 'arrowdown':
      return inField ? null : 'next-page';
  }
  if ((key === 'n' || code === 'KeyN') && shift) return 'scan';
  if ((key === 'p' || code === 'KeyP') && !shift) return 'print';
  return null;
}

/**
 * The action of a key press, or null when the page leaves the press alone. Every action but
 * "end-editing" also suppresses the press's default behaviour. Rows matched by key value follow
 * the keyboard layout; "n", "p", the Alt rows and the brackets also match the physical key, so
 * that they work under a Cyrillic layout too.
 */
export function shortcutFor(press: KeyPress, state: ShortcutState): ShortcutAction | null {
  const key = press.key.toLowerCase();
  if (key === 'escape' && state.editingWord) return 'end-editing';
  if (!press.ctrlKey && !press.metaKey) return null;
  if (press.altKey) return withAlt(key, press.code, state);
  if (press.shiftKey && press.code === 'BracketRight') return 'next-tab';
  if (press.shiftKey && press.code === 'BracketLeft') return 'prev-tab';
  return withCommand(press, key, state);
}
