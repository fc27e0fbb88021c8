import { useCallback, useEffect, useRef, useState } from 'react';
import { INFO_NOTICE_MS, withNotice, type Notice, type NoticeKind } from './notices';

export interface Notices {
  items: Notice[];
  notify: (text: string, kind?: NoticeKind) => void;
  close: (id: number) => void;
}

/**
 * The root's notices. Every change of the list gives each information notice a fresh
 * 2500 ms before it is removed; errors stay until closed.
 */
export function useNotices(): Notices {
  const [items, setItems] = useState<Notice[]>([]);
  const lastId = useRef(0);

  const notify = useCallback((text: string, kind: NoticeKind = 'info') => {
    lastId.current += 1;
    const notice = { id: lastId.current, text, kind };
    setItems((list) => withNotice(list, notice));
  }, []);

  const close = useCallback((id: number) => {
    setItems((list) => list.filter((n) => n.id !== id));
  }, []);

  useEffect(() => {
    const timers = items
      .filter((n) => n.kind === 'info')
      .map((n) => setTimeout(() => close(n.id), INFO_NOTICE_MS));
    return () => timers.forEach(clearTimeout);
  }, [items, close]);

  return { items, notify, close };
}
