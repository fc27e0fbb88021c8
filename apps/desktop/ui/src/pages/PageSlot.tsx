import { memo, type ReactNode } from 'react';
import type { PageRender } from '../commands';
import type { WordSpan } from './selection';
import { usePicture } from './usePicture';

/** What the word layer of one page gets from the page view. */
export interface WordLayerSlot {
  page: number;
  render: PageRender;
  pxPerPt: number;
  width: number;
  height: number;
  /** The positions of the page's word list drawn as selected. */
  selected?: WordSpan | null;
  /** The id of the word being edited on this page: it has no box while the editor stands there. */
  editingId?: number | null;
}

export interface PageSlotProps {
  page: number;
  width: number;
  height: number;
  render: PageRender | undefined;
  /** The picture address, once the page has a render. */
  picture: string | null;
  pxPerPt: number;
  wordLayer?: (slot: WordLayerSlot) => ReactNode;
  selected?: WordSpan | null;
  editingId?: number | null;
  /** Drawn over the picture after the word layer: the word editor of this page. */
  children?: ReactNode;
}

/**
 * One page's box: its picture with the word layer over it, or a placeholder with the slot's
 * error, the render's error, or the page number. Redrawn only when its own inputs change.
 */
export const PageSlot = memo(function PageSlot(props: PageSlotProps) {
  const { page, width, height, render, picture, pxPerPt, wordLayer, selected = null, editingId = null, children } = props;
  const { shown, error } = usePicture(picture);
  const number = page + 1;
  return (
    <div className="page-slot" data-page={page} style={{ width, height }}>
      {render && shown && !error ? (
        <>
          <img
            className="page"
            src={shown}
            width={width}
            height={height}
            decoding="async"
            alt={`Страница ${number}`}
            draggable={false}
          />
          {wordLayer?.({ page, render, pxPerPt, width, height, selected, editingId })}
          {children}
        </>
      ) : (
        <div className="page placeholder" style={{ width, height }}>
          {error ?? render?.renderError ?? <span className="wait">{number}</span>}
        </div>
      )}
    </div>
  );
});
