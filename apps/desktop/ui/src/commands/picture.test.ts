import { describe, expect, it } from 'vitest';
import { pageBandUrl, pagePictureUrl, pictureRequestWidth } from './picture';

const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0';
const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';

describe('pictureRequestWidth', () => {
  it.each([
    { css: 0, ratio: 1, width: 400 },
    { css: 100, ratio: 1, width: 400 },
    { css: 201, ratio: 1, width: 400 },
    { css: 401, ratio: 1, width: 600 },
    { css: 1000, ratio: 1.5, width: 1600 },
    { css: 1501, ratio: 2, width: 3200 },
    { css: 5000, ratio: 1, width: 3200 },
    { css: 401, ratio: 0, width: 600 },
    { css: 401, ratio: undefined, width: 600 },
    { css: Number.NaN, ratio: 1, width: 400 },
  ])('$css CSS px at ratio $ratio asks for $width', ({ css, ratio, width }) => {
    expect(pictureRequestWidth(css, ratio)).toBe(width);
  });
});

describe('pagePictureUrl', () => {
  it('uses the pseudo-host on Windows and the scheme elsewhere', () => {
    expect(pagePictureUrl(3, 0, 1200, 7, WINDOWS)).toBe('http://velkora.localhost/page/3/0/1200?v=7');
    expect(pagePictureUrl(3, 0, 1200, 7, LINUX)).toBe('velkora://localhost/page/3/0/1200?v=7');
  });

  it('percent-encodes only the revision', () => {
    expect(pagePictureUrl(1, 2, 400, 'a/b?c=d&e', LINUX)).toBe(
      'velkora://localhost/page/1/2/400?v=a%2Fb%3Fc%3Dd%26e',
    );
  });
});

describe('pageBandUrl', () => {
  it('names the rows after the picture it is part of, with the same revision', () => {
    expect(pageBandUrl(3, 1, 800, 120, 40, '0:1:2:0', LINUX)).toBe('velkora://localhost/band/3/1/800/120/40?v=0%3A1%3A2%3A0');
    expect(pageBandUrl(3, 1, 800, 0, 1, 7, WINDOWS)).toBe('http://velkora.localhost/band/3/1/800/0/1?v=7');
  });
});
