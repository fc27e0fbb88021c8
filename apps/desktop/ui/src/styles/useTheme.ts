import { useCallback, useEffect, useRef, useState } from 'react';
import { applyTheme, followSystemTheme, storedTheme, type ThemeChoice } from './theme';

/**
 * The theme choice of the application root: read from storage, applied by the first effect,
 * followed against the system while the root lives. `choose` applies a new choice.
 */
export function useThemeChoice(): [ThemeChoice, (choice: ThemeChoice) => void] {
  const [choice, setChoice] = useState<ThemeChoice>(storedTheme);
  const current = useRef(choice);
  current.current = choice;

  useEffect(() => {
    applyTheme(current.current);
    return followSystemTheme(() => current.current);
  }, []);

  const choose = useCallback((next: ThemeChoice) => {
    current.current = next;
    setChoice(next);
    applyTheme(next);
  }, []);

  return [choice, choose];
}
