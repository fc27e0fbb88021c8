/** The layout of the side panels: which are shown, how wide, and how it is stored. */

/** `sidebar` and `inspector`: true or false once the user switched the panel, null while automatic. */
export interface PanelState {
  sidebar: boolean | null;
  inspector: boolean | null;
  sidebarWidth: number;
  inspectorWidth: number;
}

export const PANELS_STORAGE_KEY = 'velkora.panels.v2';

export const SIDEBAR_WIDTH = { default: 220, min: 180, max: 320 } as const;
export const INSPECTOR_WIDTH = { default: 260, min: 220, max: 560 } as const;
/** The inspector is at least this wide while it shows the assistant. */
export const INSPECTOR_ASSISTANT_MIN_WIDTH = 380;
/** Window widths from which the panels show on their own while automatic. */
export const AUTO_SIDEBAR_FROM = 900;
export const AUTO_INSPECTOR_FROM = 760;

export const DEFAULT_PANELS: PanelState = {
  sidebar: null,
  inspector: null,
  sidebarWidth: SIDEBAR_WIDTH.default,
  inspectorWidth: INSPECTOR_WIDTH.default,
};

export type InspectorTab = 'document' | 'word' | 'assistant' | 'compare';

function readWidth(value: unknown, range: { default: number; min: number; max: number }): number {
  const n = Number(value);
  if (n === 0 || Number.isNaN(n)) return range.default;
  return Math.min(range.max, Math.max(range.min, n));
}

const readSwitch = (value: unknown) => (typeof value === 'boolean' ? value : null);

/**
 * The panel layout from its stored text: a missing text, one that does not parse, or a value
 * that is not an object gives the defaults; switches that are not booleans read as automatic;
 * each width is read as a number, its default when that is 0 or not a number, and is then
 * held in its range.
 */
export function parsePanels(stored: string | null): PanelState {
  let value: unknown;
  try {
    value = stored === null ? null : JSON.parse(stored);
  } catch {
    value = null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { ...DEFAULT_PANELS };
  const v = value as Record<string, unknown>;
  return {
    sidebar: readSwitch(v.sidebar),
    inspector: readSwitch(v.inspector),
    sidebarWidth: readWidth(v.sidebarWidth, SIDEBAR_WIDTH),
    inspectorWidth: readWidth(v.inspectorWidth, INSPECTOR_WIDTH),
  };
}

/** The stored layout; unreadable storage gives the defaults. */
export function loadPanels(): PanelState {
  try {
    return parsePanels(window.localStorage.getItem(PANELS_STORAGE_KEY));
  } catch {
    return { ...DEFAULT_PANELS };
  }
}

/** Stores the whole layout; a storage failure is ignored. */
export function storePanels(panels: PanelState): void {
  try {
    window.localStorage.setItem(PANELS_STORAGE_KEY, JSON.stringify(panels));
  } catch {
    // The layout then holds for this run only.
  }
}

export function sidebarShown(panels: PanelState, windowWidth: number): boolean {
  return panels.sidebar ?? windowWidth >= AUTO_SIDEBAR_FROM;
}

export function inspectorShown(panels: PanelState, windowWidth: number): boolean {
  return panels.inspector ?? windowWidth >= AUTO_INSPECTOR_FROM;
}

export function inspectorMinWidth(tab: InspectorTab): number {
  return tab === 'assistant' ? INSPECTOR_ASSISTANT_MIN_WIDTH : INSPECTOR_WIDTH.min;
}

/** The inspector's shown width: widened to 380 while it shows the assistant. */
export function inspectorShownWidth(panels: PanelState, tab: InspectorTab): number {
  return tab === 'assistant'
    ? Math.max(panels.inspectorWidth, INSPECTOR_ASSISTANT_MIN_WIDTH)
    : panels.inspectorWidth;
}

/** The body grid's columns: sidebar and its splitter, the centre, the inspector's splitter and the inspector. */
export function bodyColumns(sidebar: number | null, inspector: number | null): string {
  const columns: string[] = [];
  if (sidebar !== null) columns.push(`${sidebar}px`, '0px');
  columns.push('minmax(0, 1fr)');
  if (inspector !== null) columns.push('0px', `${inspector}px`);
  return columns.join(' ');
}
