import { useLayoutEffect, useState } from 'react';
import { fetchPicture } from './fetchPicture';

/** Where a band's picture stands: being fetched, loaded, or failed (then it is never shown). */
export type BandState = 'loading' | 'loaded' | 'failed';

/**
 * The picture of an edited line's band. Its fetch starts in a layout effect, before the frame
 * of the change is drawn and before the whole picture's fetch, so that the back end draws the
 * band first. Handlers of an address no longer wanted are detached.
 */
export function useBandPicture(url: string | null): BandState | null {
  const [state, setState] = useState<{ url: string; state: BandState } | null>(null);

  useLayoutEffect(() => {
    if (!url) return;
    setState({ url, state: 'loading' });
    return fetchPicture(
      url,
      () => setState({ url, state: 'loaded' }),
      () => setState({ url, state: 'failed' }),
    );
  }, [url]);

  if (!url) return null;
  return state?.url === url ? state.state : 'loading';
}
