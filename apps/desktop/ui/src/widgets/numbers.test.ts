import { describe, expect, it } from 'vitest';
import { formatNumber } from './numbers';

describe('formatNumber', () => {
  it.each([
    [0, 0, '0'],
    [999, 0, '999'],
    [1000, 0, '1\u00a0000'],
    [1234567, 0, '1\u00a0234\u00a0567'],
    [1234.5, 1, '1\u00a0234,5'],
    [0.125, 2, '0,13'],
    [-2500, 0, '-2\u00a0500'],
    [-0.001, 1, '0,0'],
  ])('%d with %d decimals is %j', (value, digits, text) => {
    expect(formatNumber(value, digits)).toBe(text);
  });
});
