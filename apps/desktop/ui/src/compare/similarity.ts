/** The similarity of two texts as the interface shows it. */
import { formatNumber } from '../widgets/numbers';

/**
 * The similarity (0 to 1) in percent: from 99.5 up to but not including 100 cut down to one
 * decimal, so that a similarity just under 1 never reads 100 %; otherwise a whole number,
 * halves upward.
 */
export function similarityPercent(similarity: number): string {
  const x = similarity * 100;
  if (x >= 99.5 && x < 100) {
    // Rounded to a millionth first, so that 99.7 held as 99.69999… is not cut to 99.6.
    return `${formatNumber(Math.floor(Number((x * 10).toFixed(6))) / 10, 1)} %`;
  }
  return `${wholePercent(similarity)} %`;
}

/** The similarity in whole percent, halves upward, as the question and the bar give it. */
export function wholePercent(similarity: number): number {
  return Math.round(similarity * 100);
}
