/** Which toolbar items fit the middle zone, from the widths measured in its hidden copy. */

/** The gap that sets a group off: the left margin of an item that starts a group. */
export const GROUP_GAP = 24;
/** The zone's own gap between items. */
export const ITEM_GAP = 4;
/** Room kept for the "Ещё" button once anything overflows. */
export const MORE_ROOM = 40;
/** The left margin of the "Ещё" button. */
export const MORE_GAP = 8;

export interface MeasuredItem {
  id: string;
  /** The lowest overflows first. */
  priority: number;
  groupStart: boolean;
  /** The item's own width in the hidden copy, in CSS pixels. */
  width: number;
}

export interface ZoneWidths {
  /** The middle zone's width, which its own indent does not change. */
  available: number;
  leading: number;
  trailing: number;
}

export interface OverflowLayout {
  /** Ids of the items that go into the "Ещё" menu, in list order. */
  overflowed: string[];
  /** The middle zone's left indent, which centres the items on the whole toolbar. */
  indent: number;
}

const roomOf = (item: MeasuredItem) => item.width + (item.groupStart ? GROUP_GAP : ITEM_GAP);

/**
 * The overflowed items and the indent. While everything fits, nothing overflows; otherwise
 * items go in order of rising priority (list order among equals) until the excess, which keeps
 * room for the "Ещё" button, is used up.
 */
export function layoutOverflow(items: readonly MeasuredItem[], zones: ZoneWidths): OverflowLayout {
  const total = items.reduce((sum, item) => sum + roomOf(item), 0);
  const shift = zones.trailing - zones.leading;
  const indent = shift > 0 && total + shift <= zones.available ? shift : 0;
  if (total <= zones.available) return { overflowed: [], indent };

  let excess = total + MORE_ROOM - zones.available;
  const out = new Set<string>();
  const byPriority = items.map((item, order) => ({ item, order })).sort((a, b) => a.item.priority - b.item.priority || a.order - b.order);
  for (const { item } of byPriority) {
    if (excess <= 0) break;
    out.add(item.id);
    excess -= roomOf(item);
  }
  return { overflowed: items.filter((item) => out.has(item.id)).map((item) => item.id), indent };
}

export function sameOverflow(a: OverflowLayout, b: OverflowLayout): boolean {
  return a.indent === b.indent && a.overflowed.length === b.overflowed.length && a.overflowed.every((id, i) => id === b.overflowed[i]);
}
