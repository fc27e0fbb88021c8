import { PICTURE_WIDTH_MAX, PICTURE_WIDTH_MIN, PICTURE_WIDTH_STEP } from './limits';

/** Where the window serves page pictures: a pseudo-host on Windows, the scheme itself elsewhere. */
export function pictureBase(userAgent: string = navigator.userAgent): string {
  return userAgent.includes('Windows') ? 'http://velkora.localhost' : 'velkora://localhost';
}

/**
 * The address of one page picture rendered at `width` device pixels. The revision only makes
 * the address change with the document's content; it is percent-encoded as one component.
 */
export function pagePictureUrl(
  docId: number,
  page: number,
  width: number,
  revision: number | string,
  userAgent?: string,
): string {
  return (
    `${pictureBase(userAgent)}/page/${docId}/${page}/${width}` +
    `?v=${encodeURIComponent(String(revision))}`
  );
}

/**
 * The address of rows `firstRow` .. `firstRow + rows - 1` of the page picture that
 * pagePictureUrl names, across its width: a band with that picture's own pixels.
 */
export function pageBandUrl(
  docId: number,
  page: number,
  width: number,
  firstRow: number,
  rows: number,
  revision: number | string,
  userAgent?: string,
): string {
  return (
    `${pictureBase(userAgent)}/band/${docId}/${page}/${width}/${firstRow}/${rows}` +
    `?v=${encodeURIComponent(String(revision))}`
  );
}

/**
 * The picture width to request for a slot `cssWidth` CSS pixels wide: device pixels rounded up
 * to a whole step of 200, held between 400 and 3200. A ratio of 0 or none counts as 1; a width
 * that is not a number asks for the smallest picture.
 */
export function pictureRequestWidth(
  cssWidth: number,
  ratio: number | undefined = typeof window === 'undefined' ? 1 : window.devicePixelRatio,
): number {
  const deviceWidth = cssWidth * (ratio || 1);
  if (!Number.isFinite(deviceWidth)) return PICTURE_WIDTH_MIN;
  const stepped = Math.ceil(deviceWidth / PICTURE_WIDTH_STEP) * PICTURE_WIDTH_STEP;
  return Math.min(PICTURE_WIDTH_MAX, Math.max(PICTURE_WIDTH_MIN, stepped));
}
