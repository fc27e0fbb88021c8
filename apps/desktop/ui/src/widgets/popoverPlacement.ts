/** How the popover menu finds its place and moves its highlight. */

/** The menu keeps at least this many pixels from the window's edges. */
export const POPOVER_MARGIN = 6;

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

/**
 * The menu's top-left corner for an anchor in window coordinates: at the anchor (its right edge
 * there with `alignRight`), held inside the window's margins, and above the anchor when it
 * would reach below the bottom margin. A menu wider than the window keeps its left edge at the
 * margin, so its start stays readable.
 */
export function placePopover(anchor: Point, menu: Size, window: Size, alignRight: boolean): Point {
  const wanted = alignRight ? anchor.x - menu.width : anchor.x;
  const x = Math.max(POPOVER_MARGIN, Math.min(wanted, window.width - menu.width - POPOVER_MARGIN));
  let y = anchor.y;
  if (anchor.y + menu.height > window.height - POPOVER_MARGIN) {
    y = Math.max(POPOVER_MARGIN, anchor.y - menu.height);
  }
  return { x, y };
}

/**
 * The index the highlight moves to over the enabled entries, cyclically: `step` 1 for the next
 * one, -1 for the previous; from none (-1) forward takes the first and backward the last.
 * Answers -1 when no entry is enabled.
 */
export function moveHighlight(enabled: readonly boolean[], current: number, step: 1 | -1): number {
  const n = enabled.length;
  if (!enabled.some(Boolean)) return -1;
  let i = current < 0 ? (step === 1 ? -1 : n) : current;
  for (let tries = 0; tries < n; tries += 1) {
    i = (i + step + n) % n;
    if (enabled[i]) return i;
  }
  return current;
}

/** Where a menu opens for a button: 4 px below the button's lower left corner. */
export function belowButton(button: HTMLElement): Point {
  const box = button.getBoundingClientRect();
  return { x: box.left, y: box.bottom + 4 };
}
