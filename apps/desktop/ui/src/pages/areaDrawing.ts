/** Areas drawn over a page in redaction mode: from window pixels to page points. */
import type { RedactArea } from '../commands';

/** Areas narrower or lower than this many points are taken for slips of the hand. */
const MIN_AREA_PT = 2;

export interface Point {
  x: number;
  y: number;
}

/** The page slot's rectangle on screen when the press was made. */
export interface SlotRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The point held inside the slot's rectangle. */
export function clampToSlot(point: Point, slot: SlotRect): Point {
  return {
    x: Math.min(Math.max(point.x, slot.left), slot.left + slot.width),
    y: Math.min(Math.max(point.y, slot.top), slot.top + slot.height),
  };
}

/**
 * The area between the press point and the release point (both in window pixels, held inside
 * the slot) as [left, bottom, width, height] in points with y upwards, or null when it is under
 * 2 points wide or high.
 */
export function drawnArea(press: Point, release: Point, slot: SlotRect, pageWidthPt: number, pageHeightPt: number): RedactArea | null {
  if (!(slot.width > 0) || !(pageWidthPt > 0)) return null;
  const k = slot.width / pageWidthPt;
  const left = (Math.min(press.x, release.x) - slot.left) / k;
  const right = (Math.max(press.x, release.x) - slot.left) / k;
  const upper = (Math.min(press.y, release.y) - slot.top) / k;
  const lower = (Math.max(press.y, release.y) - slot.top) / k;
  if (right - left < MIN_AREA_PT || lower - upper < MIN_AREA_PT) return null;
  return [left, pageHeightPt - lower, right - left, lower - upper];
}
