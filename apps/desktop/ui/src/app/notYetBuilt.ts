/**
 * What the interface answers for the screens that this version does not have yet. Each text
 * is shown as an error notice where the screen would open.
 */
export const NOT_YET_BUILT = {
  scan: 'Сканирование ещё не подключено в этой версии интерфейса',
  updates: 'Проверка обновлений ещё не подключена в этой версии интерфейса',
  selftest: 'самопроверка ещё не подключена в этой версии интерфейса',
  timing: 'замер ещё не подключён в этой версии интерфейса',
} as const;
