/** A newly shown long document's thumbnails: the first ones at once, the rest after its first picture. */
import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadPicturesAtOnce, settle, startRoot } from '../../tests/unit/root';
import { FIRST_PICTURE_WAIT_MS } from '../pages/useAfterFirstPicture';
import { THUMBNAILS_DRAWN_FIRST } from './useDrawnThumbnails';

const PAGES = 60;
const thumbs = () => document.querySelectorAll('.sidebar .thumb').length;

async function openLong() {
  const root = await startRoot({ '/d/длинный.pdf': { pageCount: PAGES } });
  await root.open('/d/длинный.pdf');
  return root;
}

describe('the thumbnails of a long document', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('draws those up to a screenful after the current page, and the rest once the first picture is drawn', async () => {
    vi.useFakeTimers();
    loadPicturesAtOnce();
    await openLong();
    expect(document.querySelector('.page-slot img.page')).not.toBeNull();
    expect(thumbs()).toBe(1 + THUMBNAILS_DRAWN_FIRST);
    await settle(50);
    expect(thumbs()).toBe(PAGES);
  });

  it('draws the rest after a second when no picture is shown', async () => {
    vi.useFakeTimers();
    await openLong();
    expect(document.querySelector('.page-slot img.page')).toBeNull();
    expect(thumbs()).toBe(1 + THUMBNAILS_DRAWN_FIRST);
    await settle(FIRST_PICTURE_WAIT_MS - 100);
    expect(thumbs()).toBe(1 + THUMBNAILS_DRAWN_FIRST);
    await settle(100);
    expect(thumbs()).toBe(PAGES);
  });
});
