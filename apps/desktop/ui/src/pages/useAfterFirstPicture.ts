import { useCallback, useEffect, useState } from 'react';
import { afterNextFrame } from './afterNextFrame';

/** The longest that what waits for a document's first picture waits without one, in milliseconds. */
export const FIRST_PICTURE_WAIT_MS = 1000;

export interface AfterFirstPicture {
  /** The first picture of `key` has been shown and its frame drawn, or the wait is over. */
  after: boolean;
  /** Ends the wait at once. */
  now: () => void;
}

/**
 * For what a newly shown document (`key`; null for none) holds back so that its first picture
 * comes first: `after` turns true once a picture of it has been shown (`pictureShown`) and that
 * frame drawn, or FIRST_PICTURE_WAIT_MS after the document came without one, and stays true
 * until another document comes. With its picture shown already when it comes, nothing waits.
 */
export function useAfterFirstPicture(key: string | number | null, pictureShown: boolean): AfterFirstPicture {
  const [doneFor, setDoneFor] = useState<string | number | null>(() => (pictureShown ? key : null));
  const after = key !== null && doneFor === key;
  const now = useCallback(() => setDoneFor(key), [key]);

  useEffect(() => {
    if (key === null || after) return;
    if (pictureShown) return afterNextFrame(now);
    const timer = setTimeout(now, FIRST_PICTURE_WAIT_MS);
    return () => clearTimeout(timer);
  }, [key, after, pictureShown, now]);

  return { after, now };
}
