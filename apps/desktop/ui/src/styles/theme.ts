import { commands } from '../commands';

/** The user's theme choice; "system" follows the operating system. */
export type ThemeChoice = 'system' | 'light' | 'dark';
/** The theme in force, written as `data-theme` on the root element. */
export type EffectiveTheme = 'light' | 'dark';

/** Local-storage key of the theme choice. */
export const THEME_STORAGE_KEY = 'velkora.theme';
export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

const CHOICES: readonly ThemeChoice[] = ['system', 'light', 'dark'];

export function isThemeChoice(value: unknown): value is ThemeChoice {
  return CHOICES.includes(value as ThemeChoice);
}

/** The stored choice; a missing, unrecognised or unreadable value is "system". */
export function storedTheme(): ThemeChoice {
  try {
    const value = window.localStorage.getItem(THEME_STORAGE_KEY);
    return isThemeChoice(value) ? value : 'system';
  } catch {
    return 'system';
  }
}

function systemQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_SCHEME_QUERY) : null;
  } catch {
    return null;
  }
}

export function effectiveTheme(
  choice: ThemeChoice,
  systemDark: boolean = systemQuery()?.matches ?? false,
): EffectiveTheme {
  if (choice === 'system') return systemDark ? 'dark' : 'light';
  return choice;
}

function setRootTheme(theme: EffectiveTheme): void {
  document.documentElement.dataset.theme = theme;
}

/**
 * Makes `choice` the theme: sets the root's `data-theme`, stores the choice and tells the
 * window, so that its title bar and menu follow. Storage and window failures are ignored.
 */
export function applyTheme(choice: ThemeChoice): void {
  setRootTheme(effectiveTheme(choice));
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, choice);
  } catch {
    // The interface still switches; the choice is only not remembered.
  }
  commands.setTheme(choice).catch(() => undefined);
}

/**
 * Follows the system's dark preference while the current choice (read at every change) is
 * "system": sets `data-theme` again, storing nothing and telling the window nothing, since the
 * window follows the system by itself. Answers the function that stops following.
 */
export function followSystemTheme(currentChoice: () => ThemeChoice): () => void {
  const query = systemQuery();
  if (!query) return () => undefined;
  const onChange = (event: MediaQueryListEvent) => {
    if (currentChoice() === 'system') setRootTheme(event.matches ? 'dark' : 'light');
  };
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}
