/** The page's own keyboard shortcuts, resolved to the actions they start through the key table. */
import { chordAction, type KeyPress, type ShortcutAction, type ShortcutState } from './keys';

export type { KeyPress, ShortcutAction, ShortcutState } from './keys';

export function isField(target: EventTarget | null): boolean {
  return target instanceof Element && ['INPUT', 'SELECT', 'TEXTAREA'].includes(target.tagName);
}

export function keyPressOf(event: KeyboardEvent): KeyPress {
  return {
    key: event.key,
    code: event.code,
    ctrlKey: event.ctrlKey,
    metaKey: event.metaKey,
    altKey: event.altKey,
    shiftKey: event.shiftKey,
    inField: isField(event.target),
  };
}

/**
 * The action of a key press, or null when the page leaves the press alone. Escape while a word
 * is edited ends the editing and nothing else; every other action comes from the keys of the
 * key table and also suppresses the press's default behaviour.
 */
export function shortcutFor(press: KeyPress, state: ShortcutState): ShortcutAction | null {
  if (press.key.toLowerCase() === 'escape') return state.editingWord ? 'end-editing' : null;
  return chordAction(press, state);
}
