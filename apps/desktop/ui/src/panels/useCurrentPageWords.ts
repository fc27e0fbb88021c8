import { useEffect, useState } from 'react';
import { commands, type DocumentView, type PageWord } from '../commands';

/**
 * The words of the active document's current page. A view carries the words of the page that
 * was current when it came, and scrolling makes another page current without a new view, so the
 * words are asked of the program whenever the page or the content changes; until they come, and
 * when asking fails, the view's own words stand.
 */
export function useCurrentPageWords(doc: DocumentView | null): readonly PageWord[] {
  const key = doc ? `${doc.id}:${doc.page}:${doc.revision}` : null;
  const page = doc?.page ?? 0;
  const [answer, setAnswer] = useState<{ key: string; words: PageWord[] } | null>(null);
  useEffect(() => {
    if (key === null) return;
    let wanted = true;
    commands
      .pageText(page)
      .then((words) => wanted && setAnswer({ key, words }))
      .catch(() => undefined);
    return () => {
      wanted = false;
    };
  }, [key, page]);
  if (!doc) return [];
  return answer?.key === key ? answer.words : doc.words;
}
