import { useLayoutEffect, useState, type RefObject } from 'react';
import { PAGE_MARGIN, type AreaSize } from './layout';

/** The margin that the style sheet gives the area (20, or 12 inside a comparison pane). */
function areaMargin(area: HTMLElement): number {
  const padding = parseFloat(getComputedStyle(area).paddingTop);
  return Number.isFinite(padding) ? padding : PAGE_MARGIN;
}

/** The area's client size and margin, measured at once and whenever the area is resized. */
export function useAreaSize(areaRef: RefObject<HTMLElement>): AreaSize & { margin: number } {
  const [size, setSize] = useState({ width: 0, height: 0, margin: PAGE_MARGIN });
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const measure = () => {
      const next = { width: area.clientWidth, height: area.clientHeight, margin: areaMargin(area) };
      setSize((s) => (s.width === next.width && s.height === next.height && s.margin === next.margin ? s : next));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(area);
    return () => observer.disconnect();
  }, [areaRef]);
  return size;
}
