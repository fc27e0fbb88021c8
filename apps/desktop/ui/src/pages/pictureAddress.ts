import { pictureVersionOf, type PictureVersions } from '../base/pictureVersions';
import { pagePictureUrl, pictureRequestWidth } from '../commands';

/**
 * The address of a page's picture at `width` CSS pixels: at the page's own version when the
 * picture versions are given, else at the word version `wordVersion`.
 */
export function pictureAddress(
  id: number,
  page: number,
  width: number,
  versions: PictureVersions | undefined,
  wordVersion: string,
): string {
  return pagePictureUrl(id, page, pictureRequestWidth(width), versions ? pictureVersionOf(versions, page) : wordVersion);
}
