/**
 * The text to show for a failure: program commands fail with one text, shown unchanged; any
 * other value is shown in its standard text form.
 */
export function errorText(failure: unknown): string {
  return typeof failure === 'string' ? failure : String(failure);
}
