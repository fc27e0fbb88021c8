/** Zooming with Ctrl or Cmd and the mouse wheel. */

export const WHEEL_ZOOM_MIN = 25;
export const WHEEL_ZOOM_MAX = 400;
/** A frame's wheel movement that changes the percent by less than this changes nothing. */
export const WHEEL_ZOOM_LEAST_CHANGE = 0.05;

/** How much one unit of wheel movement counts: less with Cmd, whose wheels move in finer steps. */
export function wheelRate(event: { metaKey: boolean }): number {
  return event.metaKey ? 0.003 : 0.01;
}

/**
 * The zoom percent after the wheel movement summed over one animation frame, with one decimal;
 * null when the change is below 0.05 percent. Held between 25 and 400.
 */
export function zoomAfterWheel(currentPercent: number, accumulated: number): number | null {
  const next = Math.min(WHEEL_ZOOM_MAX, Math.max(WHEEL_ZOOM_MIN, currentPercent * Math.exp(-accumulated)));
  if (Math.abs(next - currentPercent) < WHEEL_ZOOM_LEAST_CHANGE) return null;
  return Math.round(next * 10) / 10;
}

/** The point under the pointer when the wheel zoom started, kept there when the new scale is laid out. */
export interface ZoomAnchor {
  /** Scroll offset plus the pointer's y in the area. */
  documentY: number;
  pointerY: number;
  oldScale: number;
}

export function anchoredScrollTop(anchor: ZoomAnchor, newScale: number): number {
  return anchor.documentY * (newScale / anchor.oldScale) - anchor.pointerY;
}
