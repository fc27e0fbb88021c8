import { useCallback, useLayoutEffect, useMemo, type MutableRefObject } from 'react';
import { bandPlacement, bandRows, type EditedBand } from '../base/editedBand';
import { pictureVersionOf, type PictureVersions } from '../base/pictureVersions';
import { pageBandUrl, pagePictureUrl, pictureRequestWidth, type PageSize } from '../commands';
import type { PageLayout } from './layout';
import type { SlotBand } from './PageSlot';

/** What the edited band reads of the page view and tells its owner. */
interface BandView {
  props: { band?: EditedBand | null; onBandDone?: (band: EditedBand) => void };
}

/**
 * The edited band over its page, from before the page's picture has the band's version until
 * the page's picture moves past it; made anew only when something it rests on changes, so that
 * the page's slot is not drawn again for it. `onBandDone` tells the owner that the band's
 * picture is shown or failed; a band that cannot be placed (its document or page is not laid out
 * here) is not waited for.
 */
export function useBandSlot(
  latest: MutableRefObject<BandView>,
  band: EditedBand | null,
  docId: number | null,
  pictureVersions: PictureVersions | undefined,
  layout: PageLayout,
  sizes: readonly PageSize[],
): { bandSlot: SlotBand | null; onBandDone: () => void } {
  const bandSlot = useMemo((): SlotBand | null => {
    if (!band || band.docId !== docId || !pictureVersions) return null;
    const now = pictureVersionOf(pictureVersions, band.page);
    if (now !== band.version && now !== band.before) return null;
    const width = pictureRequestWidth(layout.widths[band.page]);
    const [widthPt, heightPt] = sizes[band.page] ?? [0, 0];
    const rows = bandRows(band, widthPt, heightPt, width);
    if (!rows) return null;
    return {
      url: pageBandUrl(band.docId, band.page, width, rows.first, rows.count, band.version),
      picture: pagePictureUrl(band.docId, band.page, width, band.version),
      ...bandPlacement(rows, layout.heights[band.page]),
    };
  }, [band, docId, pictureVersions, layout, sizes]);
  const onBandDone = useCallback(() => {
    const done = latest.current.props.band;
    if (done) latest.current.props.onBandDone?.(done);
  }, [latest]);
  useLayoutEffect(() => {
    if (band && !bandSlot) onBandDone();
  }, [band, bandSlot, onBandDone]);
  return { bandSlot, onBandDone };
}
