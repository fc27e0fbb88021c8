import { Icon } from './Icon';
import type { Notice } from '../base/notices';

export interface NoticeStripProps {
  items: readonly Notice[];
  onClose: (id: number) => void;
}

/** The notices near the bottom of the page area: a polite live region; errors carry a close button. */
export function NoticeStrip({ items, onClose }: NoticeStripProps) {
  if (items.length === 0) return null;
  return (
    <div className="toasts" aria-live="polite">
      {items.map((notice) =>
        notice.kind === 'error' ? (
          <div key={notice.id} className="toast error" role="alert">
            <span>{notice.text}</span>
            <button type="button" className="x" aria-label="Закрыть" onClick={() => onClose(notice.id)}>
              <Icon name="close" size={14} />
            </button>
          </div>
        ) : (
          <div key={notice.id} className="toast">
            {notice.text}
          </div>
        ),
      )}
    </div>
  );
}
