/**
 * What the interface answers for the screens that this version does not have yet. Each text
 * is shown where the screen would open.
 */
export const NOT_YET_BUILT = {
  assistant: 'ИИ-ассистент ещё не подключён в этой версии интерфейса',
} as const;
