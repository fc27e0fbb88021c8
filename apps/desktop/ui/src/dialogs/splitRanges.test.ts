import { describe, expect, it } from 'vitest';
import { NO_RANGES, PART_TOO_SMALL, parseRanges, planSplit } from './splitRanges';

const understand = (piece: string) => `Не понимаю «${piece}»: нужно «1-3», «7» или «11-»`;
const wrong = (piece: string) => `Неверный диапазон «${piece}»`;
const beyond = (piece: string) => `В документе 20 стр., а диапазон «${piece}» начинается дальше`;

describe('page ranges of a 20-page document', () => {
  it.each([
    ['', { error: NO_RANGES }],
    [' ,; , ', { error: NO_RANGES }],
    ['1-3, 4-10, 11-', { ranges: [[1, 3], [4, 10], [11, 20]] }],
    ['1 – 3;7', { ranges: [[1, 3], [7, 7]] }],
    ['2—5, 9 —', { ranges: [[2, 5], [9, 20]] }],
    ['007-08', { ranges: [[7, 8]] }],
    ['11-100', { ranges: [[11, 20]] }],
    ['1-3, 1-3', { ranges: [[1, 3], [1, 3]] }],
    ['5-3', { error: wrong('5-3') }],
    ['0', { error: wrong('0') }],
    ['25', { error: beyond('25') }],
    ['25-30', { error: beyond('25-30') }],
    ['25-', { error: wrong('25-') }],
    ['-3', { error: understand('-3') }],
    ['1-3-5', { error: understand('1-3-5') }],
    ['a-b', { error: understand('a-b') }],
    ['1.5', { error: understand('1.5') }],
    ['1 2', { error: understand('1 2') }],
    ['2-4, x, 0', { error: understand('x') }],
  ])('«%s»', (text, outcome) => {
    expect(parseRanges(text, 20)).toEqual(outcome);
  });
});

describe('the split plan', () => {
  it.each([
    [7, 3, null],
    [50, 1, null],
    [0, 20, PART_TOO_SMALL],
  ])('every %i pages of 20: %i files', (size, files, error) => {
    const plan = planSplit('every', size, '', 20);
    expect([plan.files, plan.error]).toEqual([files, error]);
    expect(plan.rule).toEqual(error ? null : { kind: 'every', size });
  });

  it('by ranges hands on the pairs as shown', () => {
    expect(planSplit('ranges', 1, '1-3, 11-', 20)).toEqual({
      files: 2,
      error: null,
      rule: { kind: 'ranges', ranges: [[1, 3], [11, 20]] },
    });
    expect(planSplit('ranges', 1, '5-3', 20)).toMatchObject({ files: 0, error: wrong('5-3'), rule: null });
  });
});
