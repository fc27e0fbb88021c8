/**
 * The program's error kinds that the interface tells apart, by their codes, each with the text
 * the program answers for it, "{}" standing for each of its values (the program's list:
 * `velkora-cmd --describe`, made from the back end's error_kinds.def). tests/wire fails when a
 * text here is not the program's.
 */
export const ERROR_TEXTS = {
  password_required: 'PASSWORD_REQUIRED',
  wrong_password: 'WRONG_PASSWORD',
  read_only_file: 'Файл только для чтения: «{}»',
  changed_on_disk: 'Файл «{}» изменён другой программой после открытия',
  appeared_on_disk: 'Файл «{}» создан другой программой после выбора имени',
  owner_password_to_change: 'Чтобы сменить пароль, введите пароль владельца',
  owner_password_to_remove: 'Чтобы снять защиту, введите пароль владельца',
  wrong_owner_password: 'Неверный пароль владельца',
  update_from_system_packages: 'Здесь обновления Велкоры приходят с пакетами дистрибутива',
} as const;

export type ErrorCode = keyof typeof ERROR_TEXTS;

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The kinds' texts as patterns: a kind's values may be any text. */
const PATTERNS = Object.fromEntries(
  Object.entries(ERROR_TEXTS).map(([code, text]) => [
    code,
    new RegExp(`^${text.split('{}').map(escaped).join('.*')}$`, 's'),
  ]),
) as Record<ErrorCode, RegExp>;

/** Whether a command failed with the kind of `code`: its text, whatever its values. */
export function isErrorKind(failure: unknown, code: ErrorCode): boolean {
  return typeof failure === 'string' && PATTERNS[code].test(failure);
}
