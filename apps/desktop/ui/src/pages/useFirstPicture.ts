import { useCallback, useState, type MutableRefObject, type RefObject } from 'react';
import type { PictureVersions } from '../base/pictureVersions';
import type { ZoomSetting } from '../base/types';
import type { DocumentView } from '../commands';
import { layoutPages, type AreaSize, type PageLayout } from './layout';
import { pictureAddress } from './pictureAddress';
import type { RenderLoader } from './renderLoader';
import { useDrawnSlots } from './useDrawnSlots';
import { useEarlyPicture } from './useEarlyPicture';

/** What the first picture reads of the page view and tells its owner. */
interface FirstPictureView {
  props: {
    doc?: DocumentView | null;
    source?: { id: number } | null;
    zoom: ZoomSetting;
    version: string;
    pictureVersions?: PictureVersions;
    onPictureShown?: () => void;
  };
  docId: number | null;
  docKey: string;
}

/**
 * The first picture of a newly shown document: how many slots are drawn while it is awaited,
 * the report of a slot whose picture is shown, and, in the measured area, the first page's
 * picture asked for beside its render, or before the page sizes when the document's view shows
 * that page (laid out as the widest page).
 */
export function useFirstPicture(
  areaRef: RefObject<HTMLElement>,
  latest: MutableRefObject<FirstPictureView>,
  loader: RenderLoader,
  layout: PageLayout,
  area: AreaSize & { margin: number },
): { drawn: number; onPictureShown: () => void } {
  // The page view sets `latest` to this render's view before its hooks run.
  const { props, docId, docKey } = latest.current;
  const [pictureShownOf, setPictureShownOf] = useState<string | null>(null);
  const onPictureShown = useCallback(() => {
    setPictureShownOf(latest.current.docKey);
    latest.current.props.onPictureShown?.();
  }, [latest]);
  const drawn = useDrawnSlots(areaRef, docKey, layout, area.height, pictureShownOf === docKey);

  const early = (() => {
    if (docId === null || area.width <= 0) return null;
    const first = (width: number) => pictureAddress(docId, 0, width, props.pictureVersions, props.version);
    if (layout.widths.length > 0) return loader.entry(0) ? null : first(layout.widths[0]);
    const { doc } = props;
    if (props.source || !doc || doc.page !== 0) return null;
    return first(layoutPages([[doc.widthPt, doc.heightPt]], props.zoom, area, area.margin).widths[0]);
  })();
  useEarlyPicture(areaRef, docKey, early);

  return { drawn, onPictureShown };
}
