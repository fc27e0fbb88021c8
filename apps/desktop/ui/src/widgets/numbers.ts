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
