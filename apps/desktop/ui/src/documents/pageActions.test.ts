/** The pages a page action works on, and the name suggested for extracted pages. */
import { describe, expect, it } from 'vitest';
import { extractedFileName, pageTargets } from './pageActions';

describe('page targets', () => {
  it.each([
    [[5, 2, 2, 99, -1], [0], 0, [2, 5]],
    [undefined, [3, 1], 0, [1, 3]],
    [[], [], 4, [4]],
  ])('given %o, selected %o, current %i: %o', (given, selected, current, targets) => {
    expect(pageTargets(given, selected, current, 10)).toEqual(targets);
  });

  it.each([
    [[1, 2, 3], 'отчёт (стр. 2–4).pdf'],
    [[0, 2], 'отчёт (2 стр.).pdf'],
    [[6], 'отчёт (стр. 7).pdf'],
  ])('extracting %o suggests %s', (pages, name) => {
    expect(extractedFileName('отчёт.pdf', pages)).toBe(name);
  });
});
