import { useEffect, useRef, useState } from 'react';

export interface SplitterProps {
  width: number;
  min: number;
  max: number;
  /** The panel lies right of the splitter, so dragging left widens it. */
  anchoredRight?: boolean;
  onWidth: (width: number) => void;
}

/**
 * The handle between a panel and the page area: dragging it with the main button sets the
 * panel's width, held between `min` and `max`; the page shows the resize cursor meanwhile.
 */
export function Splitter({ width, min, max, anchoredRight = false, onWidth }: SplitterProps) {
  const [drag, setDrag] = useState<{ x: number; width: number } | null>(null);
  const latest = useRef({ min, max, anchoredRight, onWidth });
  latest.current = { min, max, anchoredRight, onWidth };

  useEffect(() => {
    if (!drag) return;
    const onMove = (event: MouseEvent) => {
      const { min: low, max: high, anchoredRight: right, onWidth: set } = latest.current;
      const moved = right ? drag.x - event.clientX : event.clientX - drag.x;
      set(Math.min(high, Math.max(low, drag.width + moved)));
    };
    const onUp = () => setDrag(null);
    const cursor = document.body.style.cursor;
    document.body.style.cursor = 'col-resize';
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      document.body.style.cursor = cursor;
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, [drag]);

  return (
    <div
      className={drag ? 'splitter active' : 'splitter'}
      role="separator"
      aria-orientation="vertical"
      aria-valuenow={width}
      aria-valuemin={min}
      aria-valuemax={max}
      onMouseDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        setDrag({ x: event.clientX, width });
      }}
    />
  );
}
