import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { ACTION_TEXTS, keyText, type TextedAction } from '../../src/base/keys';

// The window's native menu (the back end's menu.cpp) writes its accelerators the shell's way,
// "CmdOrCtrl+Shift+S"; the page's key table (keys.ts) names the same keys in its hints,
// "Ctrl+Shift+S". Both are read here from their sources and must name the same key per item.
const menuFile = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'backend', 'app', 'src', 'menu.cpp');
const menuSource = readFileSync(menuFile, 'utf8');

/** The menu's items with an accelerator: id → accelerator as menu.cpp writes it. */
function menuAccelerators(source: string): Map<string, string> {
  const found = new Map<string, string>();
  for (const match of source.matchAll(/item\("([^"]+)",\s*"[^"]*",\s*"([^"]+)"\)/g)) found.set(match[1], match[2]);
  return found;
}

const ACCELERATOR_KEYS: Record<string, string> = { Up: '↑', Down: '↓', '-': '−' };

/** An accelerator as the page's hints write it. */
function asHint(accelerator: string): string {
  return accelerator
    .split('+')
    .map((part, i, parts) => (part === 'CmdOrCtrl' ? 'Ctrl' : i === parts.length - 1 ? (ACCELERATOR_KEYS[part] ?? part) : part))
    .join('+');
}

// The one item whose two keys differ on purpose: the menu shows the assistant with Ctrl+J, the
// page answers Ctrl+Alt+J (its Alt row); in the window both act.
const KNOWN_DIFFERENCES: Record<string, { menu: string; page: string }> = {
  assistant: { menu: 'Ctrl+J', page: 'Ctrl+Alt+J' },
};

/** The page's command keys (Ctrl held) of the actions that are menu items. */
function pageKeys(menuIds: Set<string>): Map<string, string> {
  const keys = new Map<string, string>();
  for (const action of Object.keys(ACTION_TEXTS) as TextedAction[]) {
    const first = ACTION_TEXTS[action] as { keys?: readonly { command?: boolean }[] };
    const hint = keyText(action);
    if (menuIds.has(action) && hint && first.keys?.[0]?.command !== false) keys.set(action, hint);
  }
  return keys;
}

describe('the menu accelerators against the page keys', () => {
  const menu = menuAccelerators(menuSource);
  const allMenuIds = new Set([...menuSource.matchAll(/item\("([^"]+)"/g)].map((m) => m[1]));

  it('reads the accelerators of the menu', () => {
    expect(menu.size).toBeGreaterThan(20);
    expect(menu.get('save-as')).toBe('CmdOrCtrl+Shift+S');
  });

  it('names one key per item on both sides', () => {
    const page = pageKeys(allMenuIds);
    const disagreements: string[] = [];
    for (const id of new Set([...menu.keys(), ...page.keys()])) {
      const menuKey = menu.has(id) ? asHint(menu.get(id) as string) : 'none';
      const pageKey = page.get(id) ?? 'none';
      const known = KNOWN_DIFFERENCES[id];
      if (known && known.menu === menuKey && known.page === pageKey) continue;
      if (menuKey !== pageKey) disagreements.push(`${id}: menu ${menuKey}, page ${pageKey}`);
    }
    expect(disagreements).toEqual([]);
  });
});
