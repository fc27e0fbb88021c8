/** What follows the layout store outside the page: the stored panel layout and the theme in force. */
import { applyTheme, followSystemTheme } from '../styles/theme';
import { storePanels } from '../base/panels';
import type { LayoutStore } from './layout';

/** Stores the whole panel layout on every change of it; answers the function that stops. */
export function keepPanelsStored(layout: LayoutStore): () => void {
  let stored = layout.getState().panels;
  return layout.subscribe(() => {
    const { panels } = layout.getState();
    if (panels === stored) return;
    stored = panels;
    storePanels(panels);
  });
}

/**
 * Applies the theme choice now and on every change of it, and follows the system's dark
 * preference while the choice is "system"; answers the function that stops.
 */
export function keepThemeApplied(layout: LayoutStore): () => void {
  let applied = layout.getState().theme;
  applyTheme(applied);
  const stopFollowing = followSystemTheme(() => layout.getState().theme);
  const stopListening = layout.subscribe(() => {
    const { theme } = layout.getState();
    if (theme === applied) return;
    applied = theme;
    applyTheme(theme);
  });
  return () => {
    stopFollowing();
    stopListening();
  };
}
