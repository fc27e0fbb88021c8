import { memo, useEffect, useLayoutEffect, type ReactNode } from 'react';
import type { PageRender } from '../commands';
import type { WordSpan } from './selection';
import { useBandPicture } from './useBandPicture';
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

/** The band of an edited line over a page: its address, where it lies, the picture it is part of. */
export interface SlotBand {
  url: string;
  /** Pixels of the slot. */
  top: number;
  height: number;
  /** The address of the whole picture whose rows the band holds. */
  picture: string;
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
  /** Drawn over the picture after the word layer: the word editor of this page, left out while a
   * band shows the edited word anew. */
  children?: ReactNode;
  /** A band of a new picture of the page, laid over the old picture until the new one has loaded. */
  band?: SlotBand | null;
  /** The whole picture the band is part of is on the page, or failed. */
  onBandDone?: () => void;
  /** The slot shows a picture of its page (again after a placeholder). */
  onPictureShown?: () => void;
}

/**
 * One page's box: its picture with the word layer over it, or a placeholder with the slot's
 * error, the render's error (also over a picture that loaded), or the page number. Redrawn only when its own inputs change.
 */
export const PageSlot = memo(function PageSlot(props: PageSlotProps) {
  const { page, width, height, render, picture, pxPerPt, wordLayer, selected = null, editingId = null, children } = props;
  const { band = null, onBandDone, onPictureShown } = props;
  const bandState = useBandPicture(band?.url ?? null);
  // With a band, the new picture it is part of is fetched once the band has loaded or failed, so
  // that the band comes first, and without waiting for the page's new view.
  const wanted = band === null ? picture : bandState === 'loading' ? null : band.picture;
  const { shown, error } = usePicture(wanted);
  const bandShown = band !== null && bandState === 'loaded' && shown !== band.picture;
  const bandDone = band !== null && (shown === band.picture || error !== null);
  useLayoutEffect(() => {
    if (bandDone) onBandDone?.();
  }, [bandDone, band?.url, onBandDone]);
  // A page the program does not draw (its content refused) shows why, as a page that failed to
  // draw does, in place of its blank picture; once that picture has loaded the page is shown.
  const loaded = Boolean(render && shown && !error);
  const pictured = loaded && !render?.renderError;
  useEffect(() => {
    if (loaded) onPictureShown?.();
  }, [loaded, onPictureShown]);
  const number = page + 1;
  return (
    <div className="page-slot" data-page={page} style={{ width, height }}>
      {render && shown && pictured ? (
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
          {bandShown && (
            <img
              className="page-band"
              src={band.url}
              style={{ top: band.top, height: band.height }}
              width={width}
              decoding="sync"
              alt=""
              draggable={false}
            />
          )}
          {wordLayer?.({ page, render, pxPerPt, width, height, selected, editingId })}
          {!bandShown && children}
        </>
      ) : (
        <div className="page placeholder" style={{ width, height }}>
          {error ?? render?.renderError ?? <span className="wait">{number}</span>}
        </div>
      )}
    </div>
  );
});
