/** A no-break space: the separator between digit groups in numbers shown to the user. */
export const GROUP_SEPARATOR = '\u00a0';

/**
 * A number as the interface shows it: digits grouped by three with a no-break space, the comma
 * as decimal separator, `fractionDigits` digits after it (rounded).
 */
export function formatNumber(value: number, fractionDigits = 0): string {
  if (!Number.isFinite(value)) return String(value);
  const fixed = Math.abs(value).toFixed(fractionDigits);
  const [whole, fraction] = fixed.split('.');
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, GROUP_SEPARATOR);
  const sign = value < 0 && Number(fixed) !== 0 ? '-' : '';
  return sign + grouped + (fraction ? `,${fraction}` : '');
}

/** A sheet measure in millimetres: at most one decimal, so 210, 215,9 and 1 189. */
export function formatSheetNumber(value: number): string {
  const tenths = Math.round(value * 10);
  return formatNumber(tenths / 10, tenths % 10 === 0 ? 0 : 1);
}

/**
 * A similarity of 0 to 1 as a percent: from 99,5 % up to (not including) 100 % cut down to one
 * decimal, so that a similarity just under 1 never reads 100 %; otherwise a whole number,
 * halves rounded up.
 */
export function formatSimilarity(similarity: number): string {
  const percent = similarity * 100;
  if (percent >= 99.5 && percent < 100) return `${formatNumber(Math.floor(percent * 10 + 1e-9) / 10, 1)} %`;
  return `${formatNumber(Math.floor(percent + 0.5))} %`;
}
