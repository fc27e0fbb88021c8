import { describe, expect, it } from 'vitest';
import { actionTable, cycledTab, runMenuItem, type RootActions } from './menuActions';
import { shortcutFor, type KeyPress, type ShortcutState } from '../base/shortcuts';

const press = (key: string, fields: Partial<KeyPress> = {}): KeyPress => ({
  key,
  code: '',
  ctrlKey: true,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  inField: false,
  ...fields,
});
const idle: ShortcutState = { editingWord: false, comparisonShown: false, documentTabs: 1 };

describe('shortcuts', () => {
  it.each([
    ['Ctrl+Z on the page', press('z'), idle, 'undo'],
    ['Ctrl+Z in a field keeps the field\'s undo', press('z', { inField: true }), idle, null],
    ['Ctrl+Z while a word is edited', press('z'), { ...idle, editingWord: true }, null],
    ['Ctrl+Shift+Z is no undo', press('Z', { shiftKey: true }), idle, null],
    ['Ctrl+Shift+Z under a Cyrillic layout', press('Я', { shiftKey: true, code: 'KeyZ' }), idle, null],
    ['Ctrl+Y', press('y'), idle, null],
    ['Ctrl+S in a field still saves', press('s', { inField: true }), idle, 'save'],
    ['Ctrl+Shift+S', press('S', { shiftKey: true }), idle, 'save-as'],
    ['Ctrl+Shift+N under a Cyrillic layout', press('Т', { shiftKey: true, code: 'KeyN' }), idle, 'scan'],
    ['Ctrl+N without Shift', press('n'), idle, null],
    ['Ctrl+P under a Cyrillic layout', press('з', { code: 'KeyP' }), idle, 'print'],
    ['Ctrl+Shift+P', press('P', { shiftKey: true, code: 'KeyP' }), idle, null],
    ['Ctrl+R', press('r'), idle, 'rotate-cw'],
    ['Ctrl+Shift+R', press('R', { shiftKey: true }), idle, 'rotate-ccw'],
    ['Ctrl+=', press('='), idle, 'zoom-in'],
    ['Ctrl++', press('+', { shiftKey: true }), idle, 'zoom-in'],
    ['Ctrl+0', press('0'), idle, 'zoom-fit'],
    ['Ctrl+9', press('9'), idle, 'zoom-page'],
    ['Ctrl+1', press('1'), idle, 'zoom-actual'],
    ['Ctrl+Down', press('ArrowDown'), idle, 'next-page'],
    ['Ctrl+Up in a field', press('ArrowUp', { inField: true }), idle, null],
    ['Cmd+W', press('w', { ctrlKey: false, metaKey: true }), idle, 'close'],
    ['Ctrl+Tab with one document tab', press('Tab'), idle, null],
    ['Ctrl+Tab with two', press('Tab'), { ...idle, documentTabs: 2 }, 'next-tab'],
    ['Ctrl+Shift+Tab with two', press('Tab', { shiftKey: true }), { ...idle, documentTabs: 2 }, 'prev-tab'],
    ['Ctrl+Shift+] with one tab', press('}', { shiftKey: true, code: 'BracketRight' }), idle, 'next-tab'],
    ['Ctrl+Shift+[', press('{', { shiftKey: true, code: 'BracketLeft' }), idle, 'prev-tab'],
    ['Ctrl+Alt+S under a Cyrillic layout', press('ы', { altKey: true, code: 'KeyS' }), idle, 'toggle-sidebar'],
    ['Ctrl+Alt+G', press('g', { altKey: true }), idle, 'go-to-page'],
    ['Ctrl+Alt+L without a comparison', press('l', { altKey: true }), idle, null],
    ['Ctrl+Alt+L with a comparison', press('l', { altKey: true }), { ...idle, comparisonShown: true }, 'compare-sync'],
    ['Ctrl+Alt+Down with a comparison', press('ArrowDown', { altKey: true }), { ...idle, comparisonShown: true }, 'compare-next-change'],
    ['Ctrl+Alt+X', press('x', { altKey: true }), idle, null],
    ['Escape while a word is edited', press('Escape', { ctrlKey: false }), { ...idle, editingWord: true }, 'end-editing'],
    ['Escape otherwise', press('Escape', { ctrlKey: false }), idle, null],
    ['a plain letter', press('s', { ctrlKey: false }), idle, null],
    ['Ctrl+,', press(','), idle, 'settings'],
  ])('%s', (_, key, state, action) => {
    expect(shortcutFor(key, state)).toBe(action);
  });
});

describe('menu items', () => {
  it('run their action; an id the table does not hold, or one only keys start, does nothing', () => {
    const ran: string[] = [];
    const actions = new Proxy({} as RootActions, {
      get: (_, name) => (arg?: unknown) => ran.push(arg === undefined ? String(name) : `${String(name)}(${String(arg)})`),
    });
    const table = actionTable(actions);
    runMenuItem(table, 'zoom-actual');
    runMenuItem(table, 'theme-dark');
    runMenuItem(table, 'about');
    runMenuItem(table, 'export-pptx');
    runMenuItem(table, 'end-editing');
    runMenuItem(table, 'toString');
    runMenuItem(table, 42);
    expect(ran).toEqual(['setZoom(100)', 'setTheme(dark)', 'openSettings(about)']);
  });

  it.each([
    [1, 0, 1, null],
    [2, 1, 1, 0],
    [3, 0, -1, 2],
    [3, -1, 1, 0],
    [3, -1, -1, 1],
  ])('tab cycling over %i entries from %i by %i goes to %s', (count, current, step, next) => {
    expect(cycledTab(count, current, step as 1 | -1)).toBe(next);
  });
});
