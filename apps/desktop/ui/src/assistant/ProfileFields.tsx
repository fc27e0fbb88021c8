import type { ReactNode } from 'react';
import type { Profile, ReasoningEffort } from '../commands';
import { DEFAULT_CONTEXT_WINDOW, readHeaders, readNumber, sendsInTheClear } from './settingsForm';

/** The number fields, each as typed. */
export type NumberField = 'temperature' | 'topP' | 'maxOutputTokens' | 'contextWindow';

/** What the fields show as the user types: number texts, the header text and the typed key. */
export interface FieldTexts {
  numbers: Record<NumberField, string>;
  headers: string;
}

export interface ProfileFieldsProps {
  profile: Profile;
  texts: FieldTexts;
  /** The key typed for this profile in this visit, or null when untouched. */
  typedKey: string | null;
  keyStored: boolean;
  /** The last fetched model list, suggestions for the model field. */
  models: readonly string[];
  /** The model list is being fetched. */
  fetching: boolean;
  /** An operation runs: the fetch button waits. */
  running: boolean;
  onChange: (change: Partial<Profile>) => void;
  onTexts: (texts: FieldTexts) => void;
  onKey: (key: string) => void;
  onFetchModels: (button: HTMLElement) => void;
}

const EFFORTS: Array<[ReasoningEffort | '', string]> = [
  ['', 'не задавать'],
  ['minimal', 'минимальное'],
  ['low', 'низкое'],
  ['medium', 'среднее'],
  ['high', 'высокое'],
];

const TOOLS: Array<[Profile['tools'], string]> = [
  ['auto', 'авто'],
  ['on', 'всегда'],
  ['off', 'выключены'],
];

const NUMBER_FIELDS: Array<[NumberField, string, 'decimal' | 'numeric']> = [
  ['temperature', 'Температура', 'decimal'],
  ['topP', 'top_p', 'decimal'],
  ['maxOutputTokens', 'Предел ответа, токенов', 'numeric'],
  ['contextWindow', 'Окно контекста, токенов', 'numeric'],
];

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field">
      {label}
      {children}
    </label>
  );
}

/** The fields of a profile that is not the platform's; a field the administrator locked is disabled. */
export function ProfileFields(props: ProfileFieldsProps) {
  const { profile, texts, onChange } = props;
  const locked = (field: string) => profile.locked.includes(field);
  const setNumber = (field: NumberField, text: string) => {
    props.onTexts({ ...texts, numbers: { ...texts.numbers, [field]: text } });
    const value = readNumber(text);
    onChange({ [field]: field === 'contextWindow' ? (value ?? DEFAULT_CONTEXT_WINDOW) : value });
  };

  return (
    <>
      <Field label="Название">
        <input type="text" value={profile.name} disabled={locked('name')} onChange={(e) => onChange({ name: e.target.value })} />
      </Field>
      <Field label="Адрес API">
        <input
          type="text"
          placeholder="https://…/v1"
          value={profile.baseUrl}
          disabled={locked('baseUrl')}
          onChange={(e) => onChange({ baseUrl: e.target.value })}
        />
      </Field>
      <Field label="Ключ">
        <input
          type="password"
          autoComplete="off"
          placeholder={props.keyStored ? 'ключ сохранён — введите новый, чтобы заменить' : 'sk-…'}
          value={props.typedKey ?? ''}
          disabled={locked('apiKey')}
          onChange={(e) => props.onKey(e.target.value)}
        />
      </Field>
      <Field label="Модель">
        <span className="check-row">
          <input
            type="text"
            list="ai-model-list"
            placeholder="например, gpt-5.5"
            value={profile.model}
            disabled={locked('model')}
            onChange={(e) => onChange({ model: e.target.value })}
          />
          <button
            type="button"
            className="secondary"
            title="Загрузить модели с сервера и выбрать из списка"
            disabled={props.running || locked('model')}
            onClick={(e) => props.onFetchModels(e.currentTarget)}
          >
            {props.fetching ? 'Загружаю…' : 'Выбрать…'}
          </button>
        </span>
        <datalist id="ai-model-list">
          {props.models.map((model) => (
            <option key={model} value={model} />
          ))}
        </datalist>
      </Field>
      {/* Below the key and the model, which stay where they are while the address is typed. */}
      {sendsInTheClear(profile.baseUrl) && <p className="note bad">Без шифрования: ключ и текст документа пойдут по сети открыто.</p>}
      <h4>Параметры</h4>
      <div className="ai-grid">
        {NUMBER_FIELDS.map(([field, label, mode]) => {
          const text = texts.numbers[field];
          return (
            <Field key={field} label={label}>
              <input
                type="text"
                inputMode={mode}
                placeholder={field === 'contextWindow' ? undefined : 'по умолчанию'}
                value={text}
                aria-invalid={text.trim() !== '' && readNumber(text) === null}
                disabled={locked(field)}
                onChange={(e) => setNumber(field, e.target.value)}
              />
            </Field>
          );
        })}
        <Field label="Усилие рассуждения">
          <select
            value={profile.reasoningEffort ?? ''}
            disabled={locked('reasoningEffort')}
            onChange={(e) => onChange({ reasoningEffort: (e.target.value || null) as ReasoningEffort | null })}
          >
            {EFFORTS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Инструменты">
          <select
            value={profile.tools}
            disabled={locked('tools')}
            onChange={(e) =>
              onChange({
                tools: e.target.value as Profile['tools'],
                droppedParams: profile.droppedParams.filter((p) => p !== 'tools'),
              })
            }
          >
            {TOOLS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <label className="check-row">
        <input type="checkbox" checked={profile.vision} disabled={locked('vision')} onChange={(e) => onChange({ vision: e.target.checked })} />
        Модель видит картинки страниц <span className="hint-text">(для моделей со зрением; дороже)</span>
      </label>
      <label className="check-row">
        <input type="checkbox" checked={profile.stream} disabled={locked('stream')} onChange={(e) => onChange({ stream: e.target.checked })} />
        Ответ потоком
      </label>
      <Field label="Дополнительные указания ассистенту">
        <textarea
          rows={3}
          placeholder="Например: мы — исполнитель; отвечай с позиции исполнителя."
          value={profile.systemPrompt}
          disabled={locked('systemPrompt')}
          onChange={(e) => onChange({ systemPrompt: e.target.value })}
        />
      </Field>
      <Field label="Дополнительные заголовки (по одному в строке: Имя: значение)">
        <textarea
          rows={2}
          value={texts.headers}
          disabled={locked('headers')}
          onChange={(e) => {
            props.onTexts({ ...texts, headers: e.target.value });
            onChange({ headers: readHeaders(e.target.value) });
          }}
        />
      </Field>
      {profile.droppedParams.length > 0 && (
        <p className="hint-text">
          Сервер отверг параметры, они больше не посылаются: {profile.droppedParams.join(', ')}.{' '}
          <button type="button" className="link-button" onClick={() => onChange({ droppedParams: [], useMaxCompletionTokens: false })}>
            Сбросить
          </button>
        </p>
      )}
    </>
  );
}
