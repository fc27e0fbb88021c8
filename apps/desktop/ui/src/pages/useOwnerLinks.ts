import { useEffect, useLayoutEffect, type MutableRefObject, type RefObject } from 'react';
import type { PageSize } from '../commands';
import type { PageLayout } from './layout';
import type { PageViewHandle } from './types';

/** What the owner of the page view asks to hear. */
interface OwnerProps {
  onLayout?: () => void;
  onEffectiveZoom?: (percent: number) => void;
  handleRef?: MutableRefObject<PageViewHandle | null>;
}

/**
 * What the page view tells its owner: that the pages were laid out again, the zoom percent in
 * force, and, in its ref on every layout, the handle through which it reads and sets the scroll
 * offset and reads where the pages stand.
 */
export function useOwnerLinks(
  areaRef: RefObject<HTMLElement>,
  latest: MutableRefObject<{ props: OwnerProps; layout: PageLayout }>,
  { onEffectiveZoom, handleRef }: OwnerProps,
  layout: PageLayout,
  sizes: readonly PageSize[],
): void {
  useLayoutEffect(() => {
    latest.current.props.onLayout?.();
  }, [latest, layout]);

  useEffect(() => onEffectiveZoom?.(layout.effectiveZoom), [onEffectiveZoom, layout.effectiveZoom]);

  useLayoutEffect(() => {
    if (!handleRef) return;
    handleRef.current = {
      scrollTop: () => areaRef.current?.scrollTop ?? 0,
      setScrollTop: (offset) => {
        if (areaRef.current) areaRef.current.scrollTop = offset;
      },
      clientHeight: () => areaRef.current?.clientHeight ?? 0,
      scrollHeight: () => areaRef.current?.scrollHeight ?? 0,
      geometry: () => ({ tops: latest.current.layout.tops, pxPerPt: latest.current.layout.pxPerPt, sizes: [...sizes] }),
    };
  });
}
