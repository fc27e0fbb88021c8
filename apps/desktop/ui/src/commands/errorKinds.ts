/**
 * The program's error kinds that the interface tells apart, by their codes, each with the text
 * the program answers for it (the program's list: `velkora-cmd --describe`, made from the back
 * end's error_kinds.def). tests/wire fails when a text here is not the program's.
 */
export const ERROR_TEXTS = {
  password_required: 'PASSWORD_REQUIRED',
  wrong_password: 'WRONG_PASSWORD',
} as const;

export type ErrorCode = keyof typeof ERROR_TEXTS;

/** Whether a command failed with the kind of `code`: these kinds answer their text whole. */
export function isErrorKind(failure: unknown, code: ErrorCode): boolean {
  return failure === ERROR_TEXTS[code];
}
