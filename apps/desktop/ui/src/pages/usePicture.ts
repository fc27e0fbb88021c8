import { useEffect, useRef, useState } from 'react';
import { fetchPicture } from './fetchPicture';

/** Shown in a page's placeholder when its picture did not load. */
export const PICTURE_FAILED = 'Страница не отрисована';

export interface PictureState {
  /** The address of the picture that has loaded completely, or null. */
  shown: string | null;
  error: string | null;
}

/**
 * A slot's picture: a new address is loaded in the background and shown only once it has
 * loaded, so the old picture stays meanwhile and clears any earlier error; an address that
 * failed takes the error and is not tried again. Handlers of an address no longer wanted are
 * detached.
 */
export function usePicture(wanted: string | null): PictureState {
  const [state, setState] = useState<PictureState>({ shown: null, error: null });
  const shown = useRef<string | null>(null);
  const failed = useRef(new Set<string>());

  useEffect(() => {
    if (wanted && wanted === shown.current) {
      setState((s) => (s.error ? { shown: s.shown, error: null } : s));
      return;
    }
    if (!wanted || failed.current.has(wanted)) return;
    return fetchPicture(
      wanted,
      () => {
        shown.current = wanted;
        setState({ shown: wanted, error: null });
      },
      () => {
        failed.current.add(wanted);
        setState((s) => ({ shown: s.shown, error: PICTURE_FAILED }));
      },
    );
  }, [wanted]);

  return state;
}
