/** What the panel derives from the assistant settings and the scope: the profile shown and its model. */
import type { PlatformModels, Profile, ScopeRef, SettingsView } from '../commands';

export type ScopeKind = ScopeRef['kind'];

/** The profile the panel names: the one with the panel's id, else the first, else none. */
export function shownProfile(settings: SettingsView | null, id: string): Profile | null {
  const profiles = settings?.settings.profiles ?? [];
  return profiles.find((p) => p.id === id) ?? profiles[0] ?? null;
}

/** A profile the assistant can talk through: an address, and a model unless the platform picks one. */
export function isConfigured(profile: Profile | null): boolean {
  return profile !== null && profile.baseUrl !== '' && (profile.platform || profile.model !== '');
}

export const NOT_CONFIGURED = 'Не настроено';

/** The model name in the panel's head. */
export function shownModelName(profile: Profile | null, platform: PlatformModels | null): string {
  if (!profile) return NOT_CONFIGURED;
  if (profile.platform) return platform?.current || profile.model || profile.name;
  return profile.model || profile.name;
}

/** A profile's entry in the profile menu. */
export function profileLabel(profile: Profile): string {
  return !profile.platform && profile.model !== '' ? `${profile.name} · ${profile.model}` : profile.name;
}

export interface Preset {
  label: string;
  prompt: string;
}

export const PRESETS: Record<ScopeKind, readonly Preset[]> = {
  document: [
    {
      label: 'Кратко о документе',
      prompt: 'Кратко перескажи документ: что это, кто стороны, о чём договорились, главные суммы и сроки.',
    },
    {
      label: 'Стороны, предмет, сумма, сроки',
      prompt:
        'Выпиши списком: стороны с реквизитами, предмет, цену и порядок оплаты, сроки, ответственность, порядок расторжения.',
    },
    {
      label: 'Проверить документ',
      prompt:
        'Проверь документ на ошибки: суммы прописью против цифр, незаполненные поля и пропуски, ссылки на несуществующие пункты и приложения, даты вне срока действия, расхождения в названиях сторон и реквизитах.',
    },
    { label: 'Риски для нас', prompt: 'Найди условия, которые могут быть невыгодны или опасны для нас, и объясни почему.' },
  ],
  compare: [
    {
      label: 'Что изменилось по существу',
      prompt: 'Что изменилось между редакциями по существу? Сгруппируй связанные изменения и объясни человеческим языком.',
    },
    { label: 'Суммы, сроки, стороны', prompt: 'Какие изменения касаются сумм, сроков, сторон, предмета и ответственности?' },
    { label: 'Что стало хуже для нас', prompt: 'Какие изменения во второй редакции ухудшают наше положение и почему?' },
    {
      label: 'Письмо контрагенту',
      prompt: 'Составь короткое деловое письмо контрагенту с перечнем правок во второй редакции и просьбой их пояснить.',
    },
  ],
};

const TOOL_LABELS = new Map([
  ['document_info', 'Смотрю оглавление'],
  ['read_pages', 'Читаю страницы'],
  ['read_blocks', 'Читаю фрагменты'],
  ['search', 'Ищу'],
  ['view_page', 'Смотрю картинку страницы'],
  ['propose_edits', 'Готовлю правки'],
  ['list_changes', 'Смотрю изменения'],
  ['get_change', 'Смотрю изменение'],
]);

/** The line of a tool that is still running. */
export const runningToolText = (name: string) => `${TOOL_LABELS.get(name) ?? name}…`;

export type ErrorHint = 'retry' | 'model' | 'topup' | 'support';

const ERROR_ACTION_LABELS = new Map<string, string>([
  ['retry', 'Повторить'],
  ['model', 'Выбрать модель'],
  ['topup', 'Пополнить'],
  ['support', 'Поддержка'],
]);

/** The button of an error item's hint, or undefined for a hint without one. */
export const errorActionLabel = (hint: string | null | undefined) => (hint ? ERROR_ACTION_LABELS.get(hint) : undefined);
