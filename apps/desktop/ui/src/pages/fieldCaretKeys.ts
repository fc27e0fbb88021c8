/**
 * The keys that move a single-line field's caret up or down a line or a screen. A field has no
 * line above or below, so once it has taken them the web view scrolls whatever lies around it:
 * a field that keeps them moves its caret to its start or end instead (Shift: the selection),
 * and the view stays where it is.
 */
const TO_START = new Set(['ArrowUp', 'PageUp']);
const TO_END = new Set(['ArrowDown', 'PageDown']);

export interface CaretKey {
  key: string;
  altKey: boolean;
  shiftKey: boolean;
  preventDefault(): void;
}

/** Handles such a key in `field`; whether it was one. Alt with them is left to the window. */
export function keepCaretKey(event: CaretKey, field: HTMLInputElement): boolean {
  const toStart = TO_START.has(event.key);
  if (event.altKey || (!toStart && !TO_END.has(event.key))) return false;
  event.preventDefault();
  const edge = toStart ? 0 : field.value.length;
  if (!event.shiftKey) {
    field.setSelectionRange(edge, edge);
    return true;
  }
  const start = field.selectionStart ?? 0;
  const end = field.selectionEnd ?? start;
  const anchor = field.selectionDirection === 'backward' ? end : start;
  if (toStart) field.setSelectionRange(edge, anchor, 'backward');
  else field.setSelectionRange(anchor, edge, 'forward');
  return true;
}
