import { useEffect } from 'react';
import { hasShellBridge } from '../commands';
import { OPENABLE_FILE } from '../base/fileFilters';
import type { LayoutStore } from '../state/layout';

/** Of the dropped paths, those that open as documents, in their order. */
export function openablePaths(paths: readonly string[]): string[] {
  return paths.filter((path) => OPENABLE_FILE.test(path));
}

/**
 * Files dragged onto the window: the highlight while they are over it, and the dropped PDF and
 * picture files handed to `openAll`. Only inside the program's window, whose drag-and-drop
 * events come through the module loaded on demand; a failure to load it is ignored.
 */
export function useDragDrop(layout: LayoutStore, openAll: (paths: string[]) => void): void {
  useEffect(() => {
    if (!hasShellBridge()) return;
    let stop: (() => void) | undefined;
    let unmounted = false;
    import('../commands/webview')
      .then(({ onDragDropEvent }) => {
        if (unmounted) return;
        stop = onDragDropEvent((event) => {
          layout.dispatch({ type: 'dropHighlighted', on: event.type === 'enter' || event.type === 'over' });
          if (event.type === 'drop') {
            const paths = openablePaths(event.paths);
            if (paths.length > 0) openAll(paths);
          }
        });
      })
      .catch(() => undefined);
    return () => {
      unmounted = true;
      stop?.();
    };
  }, [layout, openAll]);
}
