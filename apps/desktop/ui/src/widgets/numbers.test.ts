import { describe, expect, it } from 'vitest';
import { countText, formatNumber, formatSheetNumber, formatSimilarity, pluralForm } from './numbers';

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

describe('the sheet and similarity formats', () => {
  it.each([
    [210, '210'],
    [215.9, '215,9'],
    [1189, '1\u00a0189'],
    [296.99, '297'],
  ])('a sheet measure of %d mm is %j', (value, text) => {
    expect(formatSheetNumber(value)).toBe(text);
  });

  it.each([
    [0.9996, '99,9 %'],
    [0.995, '99,5 %'],
    [0.9949, '99 %'],
    [1, '100 %'],
    [0.125, '13 %'],
  ])('a similarity of %d is %j', (value, text) => {
    expect(formatSimilarity(value)).toBe(text);
  });
});

describe('Russian plural forms', () => {
  const FILES = ['файл', 'файла', 'файлов'] as const;
  it.each([
    [0, 'файлов'], [1, 'файл'], [2, 'файла'], [4, 'файла'], [5, 'файлов'], [11, 'файлов'], [12, 'файлов'],
    [14, 'файлов'], [20, 'файлов'], [21, 'файл'], [22, 'файла'], [101, 'файл'], [111, 'файлов'], [112, 'файлов'],
    [1000, 'файлов'], [1.5, 'файла'], [-1, 'файл'],
  ])('%d takes %s', (count, form) => {
    expect(pluralForm(count, FILES)).toBe(form);
  });

  it('writes the count as numbers are shown', () => {
    expect(countText(1021, FILES)).toBe('1\u00a0021 файл');
  });
});
