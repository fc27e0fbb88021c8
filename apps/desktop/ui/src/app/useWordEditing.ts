import { useCallback, useRef, useState } from 'react';
import type { PageWord } from '../commands';

export interface WordEditing {
  /** The word being edited, or null. */
  word: PageWord | null;
  /** Its page, or null. */
  page: number | null;
  /** Reads the latest state, for handlers registered once. */
  isEditing: () => boolean;
  start: (word: PageWord, page: number) => void;
  /** Ends editing without a change. */
  end: () => void;
}

/**
 * The word being edited in place. Editing ends through the document runner, through Escape,
 * and when the active document changes; picking and submitting words build on this state.
 */
export function useWordEditing(): WordEditing {
  const [editing, setEditing] = useState<{ word: PageWord; page: number } | null>(null);
  const latest = useRef(editing);
  latest.current = editing;

  const start = useCallback((word: PageWord, page: number) => {
    latest.current = { word, page };
    setEditing(latest.current);
  }, []);
  const end = useCallback(() => {
    latest.current = null;
    setEditing(null);
  }, []);
  const isEditing = useCallback(() => latest.current !== null, []);

  return { word: editing?.word ?? null, page: editing?.page ?? null, isEditing, start, end };
}
