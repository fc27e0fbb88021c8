import { useCallback, useEffect, useRef, useState } from 'react';
import {
  DEFAULT_PANELS,
  inspectorShown,
  loadPanels,
  sidebarShown,
  storePanels,
  type PanelState,
} from './panels';

export interface Panels {
  state: PanelState;
  windowWidth: number;
  sidebarOn: boolean;
  inspectorOn: boolean;
  toggleSidebar: () => void;
  toggleInspector: () => void;
  /** Fixes the panel as shown. */
  showSidebar: () => void;
  showInspector: () => void;
  setSidebarWidth: (width: number) => void;
  setInspectorWidth: (width: number) => void;
  reset: () => void;
}

/**
 * The panel layout of the root: read from storage once, stored whole on every change, and
 * shown against the window's width, which is followed on every resize.
 */
export function usePanels(): Panels {
  const [state, setState] = useState<PanelState>(loadPanels);
  const [windowWidth, setWindowWidth] = useState(() => window.innerWidth);
  const latest = useRef({ state, windowWidth });
  latest.current = { state, windowWidth };

  useEffect(() => {
    const onResize = () => setWindowWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const change = useCallback((fields: Partial<PanelState>) => {
    const next = { ...latest.current.state, ...fields };
    latest.current = { ...latest.current, state: next };
    storePanels(next);
    setState(next);
  }, []);

  const shown = () => ({
    sidebar: sidebarShown(latest.current.state, latest.current.windowWidth),
    inspector: inspectorShown(latest.current.state, latest.current.windowWidth),
  });

  return {
    state,
    windowWidth,
    sidebarOn: sidebarShown(state, windowWidth),
    inspectorOn: inspectorShown(state, windowWidth),
    toggleSidebar: () => change({ sidebar: !shown().sidebar }),
    toggleInspector: () => change({ inspector: !shown().inspector }),
    showSidebar: () => change({ sidebar: true }),
    showInspector: () => change({ inspector: true }),
    setSidebarWidth: (width) => change({ sidebarWidth: width }),
    setInspectorWidth: (width) => change({ inspectorWidth: width }),
    reset: () => change({ ...DEFAULT_PANELS }),
  };
}
