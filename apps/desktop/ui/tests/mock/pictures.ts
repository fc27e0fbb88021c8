/**
 * Canned page pictures: an SVG page with its number, drawn at the requested width with the
 * page's proportions, so that tests can tell pictures apart and check their sizes.
 */
import { A4 } from './fixtures';

/** The address of a page picture or thumbnail redirected to the mock: /__mock/page/…/<page>/<width>. */
export const PICTURE_ROUTE = /^\/__mock\/(?:page|thumb)\/(\d+)\/(\d+)\/(\d+)$/;

export function pagePictureSvg(page: number, width: number, size: [number, number] = A4): string {
  const height = Math.round((width * size[1]) / size[0]);
  const font = Math.round(width / 8);
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}"><rect width="100%" height="100%" fill="#fff"/>` +
    `<text x="50%" y="50%" font-family="sans-serif" font-size="${font}" fill="#c8c8cc" ` +
    `text-anchor="middle" dominant-baseline="middle">${page + 1}</text></svg>`
  );
}

/** The same picture as a data address, for commands that answer pictures as text. */
export function pagePictureDataUrl(page: number, width: number, size?: [number, number]): string {
  return `data:image/svg+xml;base64,${btoa(pagePictureSvg(page, width, size))}`;
}
