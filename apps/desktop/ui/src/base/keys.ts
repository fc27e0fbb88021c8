/**
 * The one table of the actions' labels and keys. The toolbar, the menus and the status texts
 * take their labels and key hints from it, and the shortcut handler matches key presses
 * against the same keys, so a hint always names the key that acts. Hints are written the way
 * this platform writes them: "Ctrl+Shift+S", "Ctrl+Alt+I", "Ctrl+↑".
 */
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

/**
 * A key with its modifiers. Ctrl (or Meta) is held unless `command` is false. `key` is the key
 * value in lower case, which follows the keyboard layout; `code`, the physical key, matches as
 * well, so that letters work under a Cyrillic layout too. `shift` absent: with or without.
 */
export interface Chord {
  key?: string;
  code?: string;
  command?: boolean;
  alt?: boolean;
  shift?: boolean;
  /** The key acts only when this holds; otherwise the press is left alone. */
  when?: (press: KeyPress, state: ShortcutState) => boolean;
}

export interface ActionText {
  /** The entry in menus. */
  label: string;
  /** The accessible name of the button that stands for the action; the label when absent. */
  button?: string;
  /** The tooltip's text before its key hint; the button's name when absent. */
  tip?: string;
  /** The keys that start the action; hints name the first. */
  keys?: readonly Chord[];
}

const outsideFields = (press: KeyPress) => !press.inField;
const comparisonShown = (_: KeyPress, state: ShortcutState) => state.comparisonShown;

export const ACTION_TEXTS = {
  open: { label: 'Открыть…', button: 'Открыть', tip: 'Открыть PDF или картинку', keys: [{ key: 'o' }] },
  scan: { label: 'Сканировать…', keys: [{ key: 'n', code: 'KeyN', shift: true }] },
  save: { label: 'Сохранить', keys: [{ key: 's', shift: false }] },
  'save-as': { label: 'Сохранить как…', keys: [{ key: 's', shift: true }] },
  'export-md': { label: 'Экспорт в Markdown…' },
  print: { label: 'Печать…', button: 'Печать', keys: [{ key: 'p', code: 'KeyP', shift: false }] },
  close: { label: 'Закрыть документ', keys: [{ key: 'w' }] },
  undo: {
    label: 'Отменить',
    // A field, and the word being edited, keep their own undo. Ctrl+Shift+Z is not Ctrl+Z: there
    // is no redo, so it does nothing.
    keys: [{ key: 'z', shift: false, when: (press, state) => !state.editingWord && !press.inField }],
  },
  find: { label: 'Найти…', button: 'Найти', tip: 'Найти в документе', keys: [{ key: 'f' }] },
  'toggle-sidebar': { label: 'Боковая панель', keys: [{ key: 's', code: 'KeyS', alt: true }] },
  'toggle-inspector': { label: 'Инспектор', keys: [{ key: 'i', code: 'KeyI', alt: true }] },
  assistant: { label: 'ИИ Ассистент', keys: [{ key: 'j', code: 'KeyJ', alt: true }] },
  'zoom-in': { label: 'Крупнее', keys: [{ key: '=' }, { key: '+' }] },
  'zoom-out': { label: 'Мельче', keys: [{ key: '-' }] },
  'zoom-fit': { label: 'По ширине окна', keys: [{ key: '0' }] },
  'zoom-page': { label: 'Страница целиком', keys: [{ key: '9' }] },
  'zoom-actual': { label: 'Реальный размер', keys: [{ key: '1' }] },
  'prev-page': { label: 'Предыдущая страница', keys: [{ key: 'arrowup', when: outsideFields }] },
  'next-page': { label: 'Следующая страница', keys: [{ key: 'arrowdown', when: outsideFields }] },
  'go-to-page': { label: 'Перейти к странице…', keys: [{ key: 'g', code: 'KeyG', alt: true }] },
  'rotate-cw': { label: 'Повернуть по часовой', button: 'Повернуть страницу', keys: [{ key: 'r', shift: false }] },
  'rotate-ccw': { label: 'Повернуть против часовой', keys: [{ key: 'r', shift: true }] },
  compare: {
    label: 'Сравнить с…',
    button: 'Сравнить',
    tip: 'Сравнить с другим документом',
    keys: [{ key: 'c', code: 'KeyC', alt: true }],
  },
  'next-tab': {
    label: 'Следующая вкладка',
    keys: [
      { code: 'BracketRight', shift: true },
      { key: 'tab', shift: false, when: (_, state) => state.documentTabs > 1 },
    ],
  },
  'prev-tab': {
    label: 'Предыдущая вкладка',
    keys: [
      { code: 'BracketLeft', shift: true },
      { key: 'tab', shift: true, when: (_, state) => state.documentTabs > 1 },
    ],
  },
  split: { label: 'Разделить документ…' },
  settings: { label: 'Параметры…', keys: [{ key: ',' }] },
  'compare-sync': { label: 'Синхронная прокрутка', keys: [{ key: 'l', code: 'KeyL', alt: true, when: comparisonShown }] },
  'compare-next-change': {
    label: 'Следующее изменение',
    keys: [{ key: 'arrowdown', alt: true, when: comparisonShown }],
  },
  'compare-prev-change': {
    label: 'Предыдущее изменение',
    keys: [{ key: 'arrowup', alt: true, when: comparisonShown }],
  },
} satisfies Partial<Record<ShortcutAction, ActionText>>;

export type TextedAction = keyof typeof ACTION_TEXTS;

/** How hints write keys that are not a letter or a digit. */
const KEY_NAMES: Record<string, string> = {
  arrowup: '↑',
  arrowdown: '↓',
  '-': '−',
  tab: 'Tab',
  enter: 'Enter',
  backspace: 'Backspace',
};
const CODE_NAMES: Record<string, string> = { BracketRight: ']', BracketLeft: '[' };

/** A chord as hints write it: "Ctrl+Alt+S", "Ctrl+Shift+]", "Shift+Enter". */
export function chordText(chord: Chord): string {
  const key = chord.key !== undefined ? (KEY_NAMES[chord.key] ?? chord.key.toUpperCase()) : CODE_NAMES[chord.code ?? ''];
  const parts = [chord.command !== false && 'Ctrl', chord.alt && 'Alt', chord.shift && 'Shift', key];
  return parts.filter(Boolean).join('+');
}

/** The hints of keys that fields and lists handle themselves. */
export const FIELD_KEYS = {
  nextHit: chordText({ key: 'enter', command: false }),
  previousHit: chordText({ key: 'enter', shift: true, command: false }),
  deletePages: chordText({ key: 'backspace', command: false }),
  /** The word layer's own keys: copying and deleting the selected words. */
  copyWords: chordText({ key: 'c' }),
  deleteWords: chordText({ key: 'backspace', command: false }),
} as const;

const textOf = (action: TextedAction): ActionText => ACTION_TEXTS[action];

/** The action's key hint, or undefined when no key starts it. */
export function keyText(action: TextedAction): string | undefined {
  const first = textOf(action).keys?.[0];
  return first && chordText(first);
}

export const actionLabel = (action: TextedAction) => textOf(action).label;

/** The accessible name of the action's button. */
export const buttonName = (action: TextedAction) => textOf(action).button ?? textOf(action).label;

/** The tooltip of the action's button: its text and the key hint in brackets. */
export function buttonTip(action: TextedAction): string {
  const text = textOf(action).tip ?? buttonName(action);
  const key = keyText(action);
  return key ? `${text} (${key})` : text;
}

function matches(chord: Chord, press: KeyPress, key: string, byCode: boolean): boolean {
  if (chord.command !== false) {
    if (!press.ctrlKey && !press.metaKey) return false;
    if ((chord.alt ?? false) !== press.altKey) return false;
  }
  if (chord.shift !== undefined && chord.shift !== press.shiftKey) return false;
  return byCode ? chord.code !== undefined && chord.code === press.code : chord.key !== undefined && chord.key === key;
}

const CHORDS = Object.entries(ACTION_TEXTS).flatMap(([action, text]) =>
  ((text as ActionText).keys ?? []).map((chord) => ({ action: action as ShortcutAction, chord })),
);

/**
 * The action of a key press, or null when the page leaves the press alone. A match by key
 * value goes before a match by physical key; a matched key whose condition does not hold
 * starts nothing.
 */
export function chordAction(press: KeyPress, state: ShortcutState): ShortcutAction | null {
  const key = press.key.toLowerCase();
  const found =
    CHORDS.find(({ chord }) => matches(chord, press, key, false)) ??
    CHORDS.find(({ chord }) => matches(chord, press, key, true));
  if (!found) return null;
  return !found.chord.when || found.chord.when(press, state) ? found.action : null;
}
