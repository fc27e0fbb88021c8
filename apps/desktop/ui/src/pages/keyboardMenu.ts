/**
 * The context menu from the keyboard (the Menu key, Shift+F10): the program's menu of the page
 * area opens where the user works, in place of the web view's own, which would offer to reload
 * the whole interface.
 */
import type { Point } from '../widgets/popoverPlacement';

/** The keys that open a context menu. */
export function isMenuKey(event: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey'>): boolean {
  if (event.key === 'ContextMenu') return true;
  return event.key === 'F10' && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
}

/** Where the focus keeps its own context menu: fields and thumbnails. */
const OWN_MENUS = 'input, textarea, select, [contenteditable=""], [contenteditable="true"], .thumb';

/**
 * Whether the page area answers a menu key with its own menu: when no dialog is open and the
 * focus lies inside it, or, for an area that edits (not a comparison's pane), anywhere else but
 * where a menu of its own is (nothing focused counts as the page area).
 */
export function answersMenuKey(area: HTMLElement, focus: Element | null, readOnly: boolean): boolean {
  // A dialog over the window keeps the keys to itself.
  if (document.querySelector('.modal-back') || (focus instanceof Element && focus.closest('.popover'))) return false;
  if (focus instanceof Element && area.contains(focus)) return true;
  if (readOnly) return false;
  return !(focus instanceof Element && focus.closest(OWN_MENUS));
}

/**
 * Where a menu opened by the keyboard stands: at the lower left of `box` (the edited word, the
 * end of the selection) when it lies in the area's visible part, else in the middle of that part.
 */
export function keyboardMenuAnchor(area: DOMRect, box: DOMRect | null): Point {
  if (box && box.bottom > area.top && box.top < area.bottom && box.right > area.left && box.left < area.right) {
    return { x: Math.max(box.left, area.left), y: Math.min(box.bottom, area.bottom) };
  }
  return { x: (area.left + area.right) / 2, y: (area.top + area.bottom) / 2 };
}
