import { describe, expect, it } from 'vitest';
import { makeDocumentView } from '../../tests/mock/fixtures';
import type { DocumentView } from '../commands';
import { allPagesAt, pictureVersionOf, type PictureVersions } from './pictureVersions';
import { nextPictureVersions, rasterVersion } from './versions';

const before = makeDocumentView({ id: 1, layout: 1, revision: 4, pageCount: 3 });
const after = (fields: Partial<DocumentView>) => ({ ...before, revision: 5, ...fields });
const OLD = rasterVersion(before);
const NEW = rasterVersion(after({}));

/** The version of each of the three pages. */
const perPage = (versions: PictureVersions) => [0, 1, 2].map((page) => pictureVersionOf(versions, page));

describe('the picture versions after a new view', () => {
  it.each([
    ['a change of one page moves that page alone', after({}), 1, [OLD, NEW, OLD]],
    ['a change of no named page moves every page', after({}), null, [NEW, NEW, NEW]],
    ['a named page beyond the document moves every page', after({}), 3, [NEW, NEW, NEW]],
    ['a new layout moves every page', after({ layout: 2 }), 1, Array(3).fill(rasterVersion(after({ layout: 2 })))],
    ['another document moves every page', after({ id: 2 }), 1, Array(3).fill(rasterVersion(after({ id: 2 })))],
    [
      'enhanced pictures applied move every page',
      after({ enhance: { ...before.enhance, applied: true } }),
      1,
      Array(3).fill(rasterVersion(after({ enhance: { ...before.enhance, applied: true } }))),
    ],
  ])('%s', (_, view, page, expected) => {
    expect(perPage(nextPictureVersions(allPagesAt(OLD), before, view, page))).toEqual(expected);
  });

  it('keeps the versions, the same object, for a view of the same raster version', () => {
    const versions = nextPictureVersions(allPagesAt(OLD), before, after({}), 1);
    expect(nextPictureVersions(versions, after({}), { ...after({}), page: 2 })).toBe(versions);
  });

  it('gathers the changes of several pages until a change of the whole document', () => {
    const second = after({ revision: 6 });
    const third = after({ revision: 7 });
    let versions = nextPictureVersions(allPagesAt(OLD), before, after({}), 0);
    versions = nextPictureVersions(versions, after({}), second, 2);
    expect(perPage(versions)).toEqual([NEW, OLD, rasterVersion(second)]);
    versions = nextPictureVersions(versions, second, third);
    expect(perPage(versions)).toEqual(Array(3).fill(rasterVersion(third)));
  });

  it('moves every page when there was no view before or is none after', () => {
    expect(perPage(nextPictureVersions(allPagesAt(''), null, before, 1))).toEqual([OLD, OLD, OLD]);
    expect(perPage(nextPictureVersions(allPagesAt(OLD), before, null, 1))).toEqual(['', '', '']);
  });
});
