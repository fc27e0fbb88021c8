import { useEffect, useRef, useState } from 'react';

export const REDACT_BANNER = 'Обведите область, которую надо затереть. Esc — выйти';

/** The pointer this close to the hint counts as over it, in pixels. */
const NEAR_PX = 12;

export interface RedactBannerProps {
  /** An area is being drawn. */
  drawing: boolean;
}

/**
 * The hint of redaction mode at the top of the view, over the pages. It fades while an area is
 * being drawn and while the pointer is over it or near it, so that it never hides the words the
 * user is about to box; it takes no pointer events, so the pointer is followed on the window.
 */
export function RedactBanner({ drawing }: RedactBannerProps) {
  const hint = useRef<HTMLSpanElement>(null);
  const [near, setNear] = useState(false);

  useEffect(() => {
    const onMove = (event: MouseEvent) => {
      const box = hint.current?.getBoundingClientRect();
      const inside =
        box !== undefined &&
        event.clientX >= box.left - NEAR_PX &&
        event.clientX <= box.right + NEAR_PX &&
        event.clientY >= box.top - NEAR_PX &&
        event.clientY <= box.bottom + NEAR_PX;
      setNear(inside);
    };
    window.addEventListener('mousemove', onMove);
    return () => window.removeEventListener('mousemove', onMove);
  }, []);

  return (
    <div className={drawing || near ? 'redact-banner faded' : 'redact-banner'}>
      <span ref={hint}>{REDACT_BANNER}</span>
    </div>
  );
}
