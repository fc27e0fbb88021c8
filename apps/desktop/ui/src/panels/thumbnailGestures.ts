/** What clicks and drops on the thumbnails mean: the new selection and the new page order. */

/** A press becomes a drag once the pointer is this far from where it was pressed, in CSS pixels. */
export const DRAG_THRESHOLD = 6;
/** Within this distance of the list's top or bottom edge a drag scrolls the list… */
export const AUTOSCROLL_EDGE = 30;
/** …by this much per pointer move. */
export const AUTOSCROLL_STEP = 12;
/** The drag picture stands this far right of and below the pointer. */
export const GHOST_OFFSET = 14;

export type ClickKind = 'plain' | 'range' | 'toggle';

export interface ClickOutcome {
  selected: number[];
  /** The anchor of later range clicks. */
  anchor: number | null;
  /** The clicked page becomes the current page. */
  go: boolean;
}

const ascending = (pages: Iterable<number>) => [...new Set(pages)].sort((a, b) => a - b);

/**
 * The selection after a click on `page`: a range from the anchor (else the current page, else
 * the clicked page) with Shift; the page added or removed with Ctrl or Cmd, never leaving
 * nothing; the page alone and made current with a plain click.
 */
export function clickSelection(
  kind: ClickKind,
  page: number,
  selected: readonly number[],
  anchor: number | null,
  current: number | null,
): ClickOutcome {
  if (kind === 'range') {
    const from = anchor ?? current ?? page;
    const [low, high] = from <= page ? [from, page] : [page, from];
    return { selected: Array.from({ length: high - low + 1 }, (_, i) => low + i), anchor, go: false };
  }
  if (kind === 'toggle') {
    const toggled = selected.includes(page) ? selected.filter((p) => p !== page) : [...selected, page];
    return { selected: toggled.length > 0 ? ascending(toggled) : [page], anchor: page, go: false };
  }
  return { selected: [page], anchor: page, go: true };
}

/**
 * The page order after dropping page `dragged` at `target` (the page it goes before, or the
 * page count for the end), or null when the order stays as it was.
 */
export function droppedOrder(pageCount: number, dragged: number, target: number): number[] | null {
  const rest = Array.from({ length: pageCount }, (_, i) => i).filter((p) => p !== dragged);
  const at = Math.min(target > dragged ? target - 1 : target, rest.length);
  rest.splice(at, 0, dragged);
  return rest.every((p, i) => p === i) ? null : rest;
}

/**
 * The drop target for a pointer at `y`: the first thumbnail whose vertical middle lies below
 * the pointer, or the page count when none does.
 */
export function dropTargetAt(middles: readonly number[], y: number): number {
  const index = middles.findIndex((middle) => middle > y);
  return index < 0 ? middles.length : index;
}

/**
 * The thumbnail that is the list's Tab stop: the one the focus is on while it is in the list,
 * else the current page's; within the `count` thumbnails drawn.
 */
export function tabStopOf(focused: number | null, current: number, count: number): number {
  return Math.max(0, Math.min(focused ?? current, count - 1));
}

/** The thumbnail an arrow key, Home or End pressed on thumbnail `from` moves to, or null for other keys. */
export function arrowTarget(
  press: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>,
  from: number,
  count: number,
): number | null {
  if (press.ctrlKey || press.metaKey || press.altKey || press.shiftKey || count === 0) return null;
  switch (press.key) {
    case 'ArrowDown':
    case 'ArrowRight':
      return Math.min(from + 1, count - 1);
    case 'ArrowUp':
    case 'ArrowLeft':
      return Math.max(from - 1, 0);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}
