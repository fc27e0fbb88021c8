import { useState } from 'react';
import { Icon } from './Icon';
import type { Notice } from '../base/notices';

export interface NoticeStripProps {
  items: readonly Notice[];
  onClose: (id: number) => void;
}

/**
 * The notices near the bottom of the page area: a polite live region; errors carry a close
 * button. An error closed with it keeps its room, unseen, while the pointer stays over the
 * strip, so the other notices and their close buttons stay under the pointer; the strip closes
 * up once the pointer leaves it, and at once after a close by the keyboard.
 */
export function NoticeStrip({ items, onClose }: NoticeStripProps) {
  const [closed, setClosed] = useState<readonly Notice[]>([]);
  const listed = (id: number) => items.some((n) => n.id === id);
  const shown = [...items, ...closed.filter((n) => !listed(n.id))].sort((a, b) => a.id - b.id);
  if (shown.length === 0) return null;
  // Closed by the keyboard, the strip closes up at once: no pointer is there to leave it.
  const close = (notice: Notice, byPointer: boolean) => {
    if (byPointer) setClosed((list) => [...list, notice]);
    onClose(notice.id);
  };
  return (
    <div className="toasts" aria-live="polite" onMouseLeave={() => setClosed([])}>
      {shown.map((notice) => {
        if (notice.kind !== 'error') {
          return (
            <div key={notice.id} className="toast">
              {notice.text}
            </div>
          );
        }
        const gone = !listed(notice.id);
        return (
          <div
            key={notice.id}
            className={gone ? 'toast error gone' : 'toast error'}
            role={gone ? undefined : 'alert'}
            aria-hidden={gone || undefined}
          >
            <span>{notice.text}</span>
            <button
              type="button"
              className="x"
              aria-label="Закрыть"
              tabIndex={gone ? -1 : undefined}
              onClick={(event) => !gone && close(notice, event.detail > 0)}
            >
              <Icon name="close" size={14} />
            </button>
          </div>
        );
      })}
    </div>
  );
}
