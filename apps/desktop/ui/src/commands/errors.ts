/**
 * The text to show for a failure: program commands fail with one text, shown unchanged; any
 * other value is shown in its standard text form.
 */
export function errorText(failure: unknown): string {
  return typeof failure === 'string' ? failure : String(failure);
}

/**
 * The error codes of opening a file that ask for the password dialog instead of a notice; each is
 * the whole answer of the command.
 */
export const PASSWORD_REQUIRED = 'PASSWORD_REQUIRED';
export const WRONG_PASSWORD = 'WRONG_PASSWORD';
