import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { applyTheme, followSystemTheme, storedTheme, type ThemeChoice } from './theme';

/** A stand-in for the system's dark-scheme query that a test can switch. */
function fakeSystem(dark: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: (event: MediaQueryListEvent) => void) => listeners.add(l),
    removeEventListener: (_: string, l: (event: MediaQueryListEvent) => void) => listeners.delete(l),
  };
  window.matchMedia = vi.fn(() => query as unknown as MediaQueryList);
  return {
    switchTo(next: boolean) {
      dark = next;
      listeners.forEach((l) => l({ matches: next } as MediaQueryListEvent));
    },
    listeners,
  };
}

const rootTheme = () => document.documentElement.dataset.theme;
let backend: MockBackend;

beforeEach(() => {
  backend = new MockBackend().install();
});

describe('storedTheme', () => {
  it.each([
    [null, 'system'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['Dark', 'system'],
    ['', 'system'],
  ])('stored %j reads as %s', (stored, choice) => {
    if (stored !== null) localStorage.setItem('velkora.theme', stored);
    expect(storedTheme()).toBe(choice);
  });

  it('reads "system" when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('нет доступа');
    });
    expect(storedTheme()).toBe('system');
  });
});

describe('applyTheme', () => {
  it.each([
    { choice: 'dark', systemDark: false, theme: 'dark' },
    { choice: 'light', systemDark: true, theme: 'light' },
    { choice: 'system', systemDark: true, theme: 'dark' },
    { choice: 'system', systemDark: false, theme: 'light' },
  ] as const)('$choice with a dark system $systemDark gives $theme', async ({ choice, systemDark, theme }) => {
    fakeSystem(systemDark);
    applyTheme(choice);
    expect(rootTheme()).toBe(theme);
    expect(localStorage.getItem('velkora.theme')).toBe(choice);
    await Promise.resolve();
    expect(backend.callsOf('set_theme')).toEqual([{ theme: choice }]);
  });

  it('switches although storage and the window fail', async () => {
    fakeSystem(false);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('квота');
    });
    backend.handle('set_theme', () => {
      throw 'нет окна';
    });
    expect(() => applyTheme('dark')).not.toThrow();
    expect(rootTheme()).toBe('dark');
  });
});

describe('followSystemTheme', () => {
  it('follows the system only while the choice is "system", storing nothing', () => {
    const system = fakeSystem(false);
    let choice: ThemeChoice = 'system';
    applyTheme(choice);
    const stop = followSystemTheme(() => choice);
    system.switchTo(true);
    expect(rootTheme()).toBe('dark');
    choice = 'light';
    applyTheme(choice);
    system.switchTo(false);
    system.switchTo(true);
    expect(rootTheme()).toBe('light');
    expect(backend.callsOf('set_theme')).toEqual([{ theme: 'system' }, { theme: 'light' }]);
    stop();
    expect(system.listeners.size).toBe(0);
  });
});
