import { useEffect } from 'react';
import type { EditingStore } from '../state/editing';
import type { WordEditingFlows } from './wordEditingFlows';

/** Where a press keeps the word editor open: the editor itself, the inspector and popup menus. */
const KEEPS_EDITING = '.word-editor, .inspector, .popover';

/**
 * While a word is edited, a press anywhere else in the window, seen before the page's own
 * handlers, leaves the editor: a changed text is submitted, otherwise editing ends.
 */
export function useEditorLeaving(editing: EditingStore, words: Pick<WordEditingFlows, 'leave'>): void {
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (editing.getState().word === null) return;
      if (event.target instanceof Element && event.target.closest(KEEPS_EDITING)) return;
      words.leave();
    };
    window.addEventListener('mousedown', onPress, true);
    return () => window.removeEventListener('mousedown', onPress, true);
  }, [editing, words]);
}
