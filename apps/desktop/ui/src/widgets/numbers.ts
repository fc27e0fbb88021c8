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

/** The three Russian forms of a counted word: for one, two and five (файл, файла, файлов). */
export type PluralForms = readonly [one: string, few: string, many: string];

/** The form of the word that goes with the count: 1, 21 файл; 2–4, 22 файла; 5–20, 11–14 файлов; a fraction файла. */
export function pluralForm(count: number, forms: PluralForms): string {
  if (!Number.isInteger(count)) return forms[1];
  const n = Math.abs(count) % 100;
  const last = n % 10;
  if (n >= 11 && n <= 14) return forms[2];
  if (last === 1) return forms[0];
  if (last >= 2 && last <= 4) return forms[1];
  return forms[2];
}

/** The count as the interface shows numbers, and the word in its form: "2 файла". */
export function countText(count: number, forms: PluralForms): string {
  return `${formatNumber(count)} ${pluralForm(count, forms)}`;
}
