/**
 * Panels and layout: the stored panel layout against the window's width, the sidebar's mode,
 * the inspector's tab, the theme choice and the highlight of files dragged over the window.
 */
import { storedTheme, type ThemeChoice } from '../styles/theme';
import {
  DEFAULT_PANELS,
  inspectorShown,
  loadPanels,
  sidebarShown,
  type InspectorTab,
  type PanelState,
} from '../base/panels';
import type { SidebarMode } from '../base/types';
import { defineStore, type Store } from './store';

export interface LayoutState {
  panels: PanelState;
  /** The window's inner width in CSS pixels, followed on every resize. */
  windowWidth: number;
  sidebarMode: SidebarMode;
  inspectorTab: InspectorTab;
  /** The tab that the automatic switch to the text tab left, and whether it is to come back. */
  rememberedTab: InspectorTab;
  autoSwitched: boolean;
  theme: ThemeChoice;
  /** Files are dragged over the window. */
  dropHighlight: boolean;
}

export type LayoutAction =
  | { type: 'windowResized'; width: number }
  /** Stores the opposite of what is shown, so that an automatic panel becomes fixed. */
  | { type: 'sidebarToggled' }
  | { type: 'inspectorToggled' }
  /** Fixes the sidebar as shown, in `mode` when one is given. */
  | { type: 'sidebarShown'; mode?: SidebarMode }
  | { type: 'inspectorShown'; tab?: InspectorTab }
  | { type: 'sidebarWidthSet'; width: number }
  | { type: 'inspectorWidthSet'; width: number }
  | { type: 'panelsReset' }
  | { type: 'sidebarModeSet'; mode: SidebarMode }
  /** The user chose a tab: nothing comes back on its own afterwards. */
  | { type: 'inspectorTabSet'; tab: InspectorTab }
  /** Words began or ceased to be edited or selected. */
  | { type: 'wordFocusChanged'; on: boolean }
  | { type: 'themeChosen'; theme: ThemeChoice }
  | { type: 'dropHighlighted'; on: boolean };

export type LayoutStore = Store<LayoutState, LayoutAction>;

function initialLayout(): LayoutState {
  return {
    panels: loadPanels(),
    windowWidth: window.innerWidth,
    sidebarMode: 'pages',
    inspectorTab: 'assistant',
    rememberedTab: 'assistant',
    autoSwitched: false,
    theme: storedTheme(),
    dropHighlight: false,
  };
}

const withPanels = (state: LayoutState, fields: Partial<PanelState>): LayoutState => ({
  ...state,
  panels: { ...state.panels, ...fields },
});

export function layoutReducer(state: LayoutState, action: LayoutAction): LayoutState {
  switch (action.type) {
    case 'windowResized':
      return state.windowWidth === action.width ? state : { ...state, windowWidth: action.width };
    case 'sidebarToggled':
      return withPanels(state, { sidebar: !sidebarShown(state.panels, state.windowWidth) });
    case 'inspectorToggled':
      return withPanels(state, { inspector: !inspectorShown(state.panels, state.windowWidth) });
    case 'sidebarShown':
      return { ...withPanels(state, { sidebar: true }), sidebarMode: action.mode ?? state.sidebarMode };
    case 'inspectorShown': {
      const shown = withPanels(state, { inspector: true });
      return action.tab ? { ...shown, inspectorTab: action.tab, autoSwitched: false } : shown;
    }
    case 'sidebarWidthSet':
      return withPanels(state, { sidebarWidth: action.width });
    case 'inspectorWidthSet':
      return withPanels(state, { inspectorWidth: action.width });
    case 'panelsReset':
      return withPanels(state, DEFAULT_PANELS);
    case 'sidebarModeSet':
      return { ...state, sidebarMode: action.mode };
    case 'inspectorTabSet':
      return { ...state, inspectorTab: action.tab, autoSwitched: false };
    case 'wordFocusChanged':
      return switchedForWords(state, action.on);
    case 'themeChosen':
      return { ...state, theme: action.theme };
    case 'dropHighlighted':
      return state.dropHighlight === action.on ? state : { ...state, dropHighlight: action.on };
  }
}

/**
 * The text tab comes up while words are edited or selected, remembering the tab it replaced;
 * that tab comes back when both have ended, unless the user chose a tab in between.
 */
function switchedForWords(state: LayoutState, on: boolean): LayoutState {
  if (on) {
    if (state.inspectorTab === 'word') return state;
    return { ...state, inspectorTab: 'word', rememberedTab: state.inspectorTab, autoSwitched: true };
  }
  if (!state.autoSwitched) return state;
  return { ...state, inspectorTab: state.rememberedTab, autoSwitched: false };
}

/**
 * The tab whose width the inspector keeps: through an automatic switch, the tab it left, so that
 * selecting words does not widen or narrow the page area under the pointer while dragging.
 */
export const widthTab = (state: LayoutState) => (state.autoSwitched ? state.rememberedTab : state.inspectorTab);

export const sidebarOn = (state: LayoutState) => sidebarShown(state.panels, state.windowWidth);
export const inspectorOn = (state: LayoutState) => inspectorShown(state.panels, state.windowWidth);

export const layoutStore = defineStore('layout', layoutReducer, initialLayout);
