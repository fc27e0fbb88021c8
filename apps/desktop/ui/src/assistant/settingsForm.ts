/**
 * The rules of the assistant settings form: reading its number and header fields, the profiles
 * it adds, copies and deletes, and whether anything changed. Keys typed in the form never enter
 * a profile or the settings record: they stay in the form's own map.
 */
import type { ProfilePreset } from '../base/profilePreset';
import type { Profile, ProfileTestResult, Settings, SettingsView } from '../commands';
import { formatNumber } from '../widgets/numbers';
import { LOOPBACK_HOST, OPENAI_API_BASE } from './product';

/** The context window of a profile whose field is empty or unreadable. */
export const DEFAULT_CONTEXT_WINDOW = 32000;

/** The typed keys of one visit, by profile id. */
export type TypedKeys = Record<string, string>;

/**
 * A number field's value: blanks around dropped, the first "," read as ".", null when empty or
 * not a finite number.
 */
export function readNumber(text: string): number | null {
  const trimmed = text.trim().replace(',', '.');
  if (trimmed === '') return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

/** The text a number field shows for a stored value. */
export const numberText = (value: number | null) => (value === null ? '' : String(value));

/** One header per line: "Имя: значение". */
export function headersText(headers: ReadonlyArray<readonly [string, string]>): string {
  return headers.map(([name, value]) => `${name}: ${value}`).join('\n');
}

/** The headers of the field: each line split at its first ":", lines without a name left out. */
export function readHeaders(text: string): Array<[string, string]> {
  const headers: Array<[string, string]> = [];
  for (const line of text.split(/\r\n|\r|\n/)) {
    const colon = line.indexOf(':');
    const name = (colon < 0 ? line : line.slice(0, colon)).trim();
    const value = colon < 0 ? '' : line.slice(colon + 1).trim();
    if (name !== '') headers.push([name, value]);
  }
  return headers;
}

export const PROFILE_PRESETS: readonly ProfilePreset[] = [
  { name: 'OpenAI', baseUrl: OPENAI_API_BASE, contextWindow: 200000 },
  { name: 'Ollama (этот компьютер)', baseUrl: `http://${LOOPBACK_HOST}:11434/v1`, contextWindow: 32000 },
  { name: 'LM Studio (этот компьютер)', baseUrl: `http://${LOOPBACK_HOST}:1234/v1`, contextWindow: 32000 },
  { name: 'Свой сервер', baseUrl: 'https://', contextWindow: 128000 },
];

/** "p" and the time in base 36; a later time while that id is taken, so that ids never repeat. */
export function newProfileId(taken: readonly Profile[], now: number): string {
  let time = now;
  while (taken.some((p) => p.id === `p${time.toString(36)}`)) time += 1;
  return `p${time.toString(36)}`;
}

/** Adds a profile: made main when there is none. */
export function withAdded(settings: Settings, profile: Profile): Settings {
  return { ...settings, profiles: [...settings.profiles, profile], active: settings.active || profile.id };
}

/** An editable copy of a profile, without a key of its own. */
export function copyOf(profile: Profile, id: string): Profile {
  return { ...profile, id, name: `${profile.name} (копия)`, apiKey: '', managed: false, locked: [] };
}

/** The settings without the profile; a deleted main profile hands that over to the first one left. */
export function withDeleted(settings: Settings, id: string): Settings {
  const profiles = settings.profiles.filter((p) => p.id !== id);
  const active = settings.active === id ? (profiles[0]?.id ?? '') : settings.active;
  return { ...settings, profiles, active };
}

export function withProfile(settings: Settings, id: string, change: Partial<Profile>): Settings {
  return { ...settings, profiles: settings.profiles.map((p) => (p.id === id ? { ...p, ...change } : p)) };
}

/** Something to save: the settings differ from the loaded ones, or a key was typed. */
export function settingsChanged(loaded: SettingsView, edited: Settings, keys: TypedKeys): boolean {
  return JSON.stringify(loaded.settings) !== JSON.stringify(edited) || Object.keys(keys).length > 0;
}

const THIS_COMPUTER = new Set(['localhost', '127.0.0.1', '[::1]', '::1']);

/**
 * A base address that sends the key and the document unencrypted to another computer: plain
 * http to a host that is not this one. An address with user information names another host.
 */
export function sendsInTheClear(baseUrl: string): boolean {
  let url: URL;
  try {
    url = new URL(baseUrl.trim());
  } catch {
    return false;
  }
  if (url.protocol !== 'http:') return false;
  return url.username !== '' || url.password !== '' || !THIS_COMPUTER.has(url.hostname);
}

/** The program's message of a test whose answer held no text ("Модель {model} ответила: «»"). */
const ANSWER_WITHOUT_TEXT = /^Модель (.*) ответила: «»$/;

/**
 * The status after a connection test. An answer without text (a model that answers the test's
 * question with a tool call does so) is told as such, not as an empty quotation.
 */
export function testStatus(result: ProfileTestResult): { good: boolean; text: string } {
  const seconds = `(${formatNumber(result.ms / 1000, 1)} с)`;
  const withoutText = result.ok ? ANSWER_WITHOUT_TEXT.exec(result.message) : null;
  if (withoutText) {
    return {
      good: true,
      text: `Подключение работает, но модель ${withoutText[1]} ответила без текста — вероятно, вызовом инструмента ${seconds}`,
    };
  }
  const lead = result.ok ? 'Подключение работает. ' : 'Не подключилось: ';
  return { good: result.ok, text: `${lead}${result.message} ${seconds}` };
}
