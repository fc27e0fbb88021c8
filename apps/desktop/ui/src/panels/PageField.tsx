import { useEffect, useState, type KeyboardEvent } from 'react';
import { buttonName, buttonTip } from '../base/keys';
import type { DocumentView } from '../commands';
import { Icon } from '../widgets/Icon';

export interface PageFieldProps {
  doc: DocumentView | null;
  /** A document is active and no document command runs. */
  ready: boolean;
  goTo: (page: number) => void;
}

const pageText = (doc: DocumentView | null) => (doc ? String(doc.page + 1) : '');

/** The widest page count the field keeps room for (up to four digits), so the toolbar's items
 * stand still from a short document to a long one. */
export const PAGE_COUNT_ROOM = 'из 8888';

/** A whole number from 1 to `count` typed into the field, as a page index; otherwise null. */
export function typedPage(text: string, count: number): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return n >= 1 && n <= count ? n - 1 : null;
}

/**
 * The toolbar's page number between the previous and next page buttons. What the user types
 * stays local until Enter; every new view of the active document, Escape and leaving the
 * field put the current page number back.
 */
export function PageField({ doc, ready, goTo }: PageFieldProps) {
  const [text, setText] = useState(() => pageText(doc));
  useEffect(() => setText(pageText(doc)), [doc]);

  const page = doc?.page ?? 0;
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      const chosen = doc ? typedPage(text, doc.pageCount) : null;
      if (chosen !== null) goTo(chosen);
      event.currentTarget.blur();
    } else if (event.key === 'Escape') {
      setText(pageText(doc));
      event.currentTarget.blur();
    }
  };

  return (
    <>
      <button
        type="button"
        className="tb"
        aria-label={buttonName('prev-page')}
        title={buttonTip('prev-page')}
        disabled={!ready || page <= 0}
        onClick={() => goTo(page - 1)}
      >
        <Icon name="prev" />
      </button>
      <input
        type="number"
        aria-label="Номер страницы"
        min={1}
        max={doc?.pageCount ?? 1}
        disabled={!doc}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
        onBlur={() => setText(pageText(doc))}
      />
      <span className="fixed-room" data-room={PAGE_COUNT_ROOM}>
        <span>{`из ${doc ? doc.pageCount : '–'}`}</span>
      </span>
      <button
        type="button"
        className="tb"
        aria-label={buttonName('next-page')}
        title={buttonTip('next-page')}
        disabled={!ready || !doc || page >= doc.pageCount - 1}
        onClick={() => goTo(page + 1)}
      >
        <Icon name="next" />
      </button>
    </>
  );
}
