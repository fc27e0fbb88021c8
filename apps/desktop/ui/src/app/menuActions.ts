/** The one table of actions by id that the window menu's clicks and the page's shortcuts share. */
import type { MenuId } from '../commands';
import type { ThemeChoice } from '../styles/theme';
import type { ZoomSetting } from '../base/types';
import type { ShortcutAction } from '../base/shortcuts';
import type { SettingsSection } from '../base/types';

/** What the root can do at a word, each acting on the root's latest state. */
export interface RootActions {
  openDialog: () => void;
  openScan: () => void;
  openMerge: () => void;
  save: () => void;
  saveAs: () => void;
  exportMarkdown: () => void;
  protect: () => void;
  unprotect: () => void;
  print: () => void;
  /** Closes the shown comparison, else the active document's tab. */
  close: () => void;
  undo: () => void;
  find: () => void;
  toggleSidebar: () => void;
  toggleInspector: () => void;
  showAssistant: () => void;
  zoomIn: () => void;
  zoomOut: () => void;
  setZoom: (zoom: ZoomSetting) => void;
  setTheme: (choice: ThemeChoice) => void;
  prevPage: () => void;
  nextPage: () => void;
  focusPageField: () => void;
  rotateCurrent: (delta: 90 | -90) => void;
  deletePages: () => void;
  insertBlank: () => void;
  insertFile: () => void;
  extractPages: () => void;
  openSplit: () => void;
  toggleRedaction: () => void;
  enhance: () => void;
  restore: () => void;
  openCompareSetup: () => void;
  cycleTabs: (step: 1 | -1) => void;
  openSettings: (section: SettingsSection) => void;
  endEditing: () => void;
  compareSync: () => void;
  compareNextChange: () => void;
  comparePrevChange: () => void;
}

export type ActionTable = Record<ShortcutAction, () => void>;

type KeyOnlyAction = Exclude<ShortcutAction, MenuId>;
const KEY_ONLY: ReadonlySet<string> = new Set<KeyOnlyAction>([
  'end-editing',
  'compare-sync',
  'compare-next-change',
  'compare-prev-change',
]);

/** The actions by menu id, and the few that only keys start. */
export function actionTable(a: RootActions): ActionTable {
  const menu: Record<MenuId, () => void> = {
    open: a.openDialog,
    scan: a.openScan,
    merge: a.openMerge,
    save: a.save,
    'save-as': a.saveAs,
    'export-md': a.exportMarkdown,
    protect: a.protect,
    unprotect: a.unprotect,
    print: a.print,
    close: a.close,
    undo: a.undo,
    find: a.find,
    'toggle-sidebar': a.toggleSidebar,
    'toggle-inspector': a.toggleInspector,
    assistant: a.showAssistant,
    'zoom-in': a.zoomIn,
    'zoom-out': a.zoomOut,
    'zoom-fit': () => a.setZoom('fit'),
    'zoom-page': () => a.setZoom('page'),
    'zoom-actual': () => a.setZoom(100),
    'theme-system': () => a.setTheme('system'),
    'theme-light': () => a.setTheme('light'),
    'theme-dark': () => a.setTheme('dark'),
    'prev-page': a.prevPage,
    'next-page': a.nextPage,
    'go-to-page': a.focusPageField,
    'rotate-cw': () => a.rotateCurrent(90),
    'rotate-ccw': () => a.rotateCurrent(-90),
    'delete-pages': a.deletePages,
    'insert-blank': a.insertBlank,
    'insert-file': a.insertFile,
    'extract-pages': a.extractPages,
    split: a.openSplit,
    'redact-area': a.toggleRedaction,
    enhance: a.enhance,
    restore: a.restore,
    compare: a.openCompareSetup,
    'next-tab': () => a.cycleTabs(1),
    'prev-tab': () => a.cycleTabs(-1),
    settings: () => a.openSettings('appearance'),
    about: () => a.openSettings('about'),
  };
  const keysOnly: Record<KeyOnlyAction, () => void> = {
    'end-editing': a.endEditing,
    'compare-sync': a.compareSync,
    'compare-next-change': a.compareNextChange,
    'compare-prev-change': a.comparePrevChange,
  };
  return { ...menu, ...keysOnly };
}

/** Runs the action of a menu id; an id the table does not hold (one of a later version) does nothing. */
export function runMenuItem(table: ActionTable, id: unknown): void {
  if (typeof id !== 'string' || KEY_ONLY.has(id) || !Object.prototype.hasOwnProperty.call(table, id)) return;
  table[id as MenuId]();
}

/**
 * The position that tab cycling moves to among `count` entries (document tabs, then
 * comparisons) from `current` (-1 when none is shown), or null with fewer than two entries.
 */
export function cycledTab(count: number, current: number, step: 1 | -1): number | null {
  if (count < 2) return null;
  return (((current + step + count) % count) + count) % count;
}
