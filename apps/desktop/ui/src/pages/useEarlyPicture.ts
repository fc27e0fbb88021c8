import { useLayoutEffect, useRef, type RefObject } from 'react';

/**
 * Asks for the picture at `address` once for each document (`docKey`), as soon as the page view
 * has laid the document out with its area at the top, without showing it. The page view gives
 * the address of a newly shown document's first page, whose slot shows a picture only once the
 * page's render (its words) has come: asked beside the render instead of after it, the picture
 * is drawn meanwhile, and the slot's own load of the same address is answered from the web
 * view's cache, where page pictures are kept. A null address asks for nothing.
 */
export function useEarlyPicture(area: RefObject<HTMLElement>, docKey: string, address: string | null): void {
  const asked = useRef('');
  // The picture being loaded, held until it has loaded or failed so that its load goes on.
  const loading = useRef<HTMLImageElement | null>(null);

  useLayoutEffect(() => {
    if (address === null || asked.current === docKey) return;
    asked.current = docKey;
    // A view already scrolled away from the top shows other pages first.
    if ((area.current?.scrollTop ?? 0) > 0) return;
    const image = new Image();
    image.decoding = 'async';
    const settled = () => {
      if (loading.current === image) loading.current = null;
    };
    image.onload = settled;
    image.onerror = settled;
    image.src = address;
    loading.current = image;
  }, [area, docKey, address]);
}
