import { useEffect, useState } from 'react';
import { presetProfile } from '../base/profilePreset';
import { commands, errorText, shellBridge, type Profile, type Settings, type SettingsView } from '../commands';
import { Popover, type PopoverEntry } from '../widgets/Popover';
import { belowButton, type Point } from '../widgets/popoverPlacement';
import { ProfileFields, type FieldTexts } from './ProfileFields';
import {
  copyOf,
  headersText,
  newProfileId,
  numberText,
  PROFILE_PRESETS,
  settingsChanged,
  testStatus,
  withAdded,
  withDeleted,
  withProfile,
  type TypedKeys,
} from './settingsForm';

export interface AssistantSettingsProps {
  /** The settings the program stored: the root takes them as its own. */
  onSaved: (view: SettingsView) => void;
}

type Operation = 'models' | 'test' | 'save' | null;
type Status = { good: boolean; text: string } | null;
type Menu = { anchor: Point; entries: PopoverEntry[] };


function fieldTexts(profile: Profile | undefined): FieldTexts {
  return {
    numbers: {
      temperature: numberText(profile?.temperature ?? null),
      topP: numberText(profile?.topP ?? null),
      maxOutputTokens: numberText(profile?.maxOutputTokens ?? null),
      contextWindow: numberText(profile?.contextWindow ?? null),
    },
    headers: headersText(profile?.headers ?? []),
  };
}

const firstSelected = (settings: Settings) =>
  settings.profiles.some((p) => p.id === settings.active) ? settings.active : (settings.profiles[0]?.id ?? '');

/**
 * The assistant's profiles: add from presets, copy, delete, make main, edit, fetch the models,
 * test the connection, and save all in one step. Typed keys stay in this section's map until a
 * save sends them; leaving the section forgets them and every unsaved edit.
 */
export function AssistantSettings({ onSaved }: AssistantSettingsProps) {
  const [loaded, setLoaded] = useState<SettingsView | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [edited, setEdited] = useState<Settings | null>(null);
  const [selected, setSelected] = useState('');
  const [keys, setKeys] = useState<TypedKeys>({});
  const [texts, setTexts] = useState<FieldTexts>(() => fieldTexts(undefined));
  const [models, setModels] = useState<string[]>([]);
  const [status, setStatus] = useState<Status>(null);
  const [operation, setOperation] = useState<Operation>(null);
  const [menu, setMenu] = useState<Menu | null>(null);

  /** The settings to show afresh: loaded and edited alike, fields from the stored values. */
  const adopt = (view: SettingsView, keep: string | null) => {
    setLoaded(view);
    setEdited(view.settings);
    const next = keep !== null && view.settings.profiles.some((p) => p.id === keep) ? keep : firstSelected(view.settings);
    setSelected(next);
    setTexts(fieldTexts(view.settings.profiles.find((p) => p.id === next)));
  };

  useEffect(() => {
    let shown = true;
    commands
      .aiSettingsGet()
      .then((view) => shown && adopt(view, null))
      .catch((failure) => shown && setLoadError(errorText(failure)));
    return () => {
      shown = false;
    };
  }, []);

  if (loadError !== null) return <div className="ai-settings">{loadError}</div>;
  if (!loaded || !edited) return <div className="ai-settings">Загружаю…</div>;

  const profile = edited.profiles.find((p) => p.id === selected);
  const typedKey = Object.hasOwn(keys, selected) ? keys[selected] : null;
  const select = (id: string) => {
    setSelected(id);
    setStatus(null);
    setModels([]);
    setTexts(fieldTexts(edited.profiles.find((p) => p.id === id)));
  };
  const addAndSelect = (next: Settings, added: Profile) => {
    setEdited(next);
    setSelected(added.id);
    setModels([]);
    setTexts(fieldTexts(added));
  };
  const change = (fields: Partial<Profile>) => profile && setEdited(withProfile(edited, profile.id, fields));

  /** Runs one operation at a time; the operation ends whatever happens. */
  const run = async (which: Exclude<Operation, null>, work: () => Promise<void>) => {
    if (operation !== null) return;
    setOperation(which);
    if (which !== 'save') setStatus(null);
    try {
      await work();
    } finally {
      setOperation(null);
    }
  };

  const fetchModels = (button: HTMLElement) =>
    profile &&
    void run('models', async () => {
      const anchor = belowButton(button);
      try {
        const list = await commands.aiModels(profile, typedKey);
        setModels(list);
        if (list.length === 0) {
          setStatus({ good: false, text: 'Сервер не вернул ни одной модели. Впишите имя модели вручную.' });
          return;
        }
        setStatus({ good: true, text: `Моделей на сервере: ${list.length} — выберите в списке` });
        const entries = list.map((model) => ({
          id: model,
          label: model,
          checked: model === profile.model,
          onSelect: () => {
            setEdited((now) => now && withProfile(now, profile.id, { model }));
            setStatus(null);
          },
        }));
        setMenu({ anchor, entries });
      } catch (failure) {
        setStatus({ good: false, text: `Список моделей не получен: ${errorText(failure)}` });
      }
    });

  const test = () =>
    profile &&
    void run('test', async () => {
      try {
        setStatus(testStatus(await commands.aiProfileTest(profile, typedKey)));
      } catch (failure) {
        setStatus({ good: false, text: errorText(failure) });
      }
    });

  const save = () =>
    void run('save', async () => {
      setStatus(null);
      try {
        const view = await commands.aiSettingsSet(edited, keys);
        adopt(view, selected);
        setKeys({});
        setStatus({ good: true, text: 'Сохранено' });
        onSaved(view);
      } catch (failure) {
        setStatus({ good: false, text: errorText(failure) });
      }
    });

  /** Deletes the profile from the edited list once the user has said so. */
  const remove = async (doomed: Profile) => {
    const sure = await shellBridge()
      .confirm(`Удалить профиль «${doomed.name}»?`, {
        title: 'Удалить профиль',
        kind: 'warning',
        okLabel: 'Удалить',
        cancelLabel: 'Отмена',
      })
      .catch(() => false);
    if (!sure) return;
    const next = withDeleted(edited, doomed.id);
    setEdited(next);
    select(next.profiles[0]?.id ?? '');
  };

  const presets = (button: HTMLElement) =>
    setMenu({
      anchor: belowButton(button),
      entries: PROFILE_PRESETS.map((preset) => ({
        id: preset.name,
        label: preset.name,
        onSelect: () => {
          const added = presetProfile(preset, newProfileId(edited.profiles, Date.now()));
          addAndSelect(withAdded(edited, added), added);
        },
      })),
    });

  return (
    <div className="ai-settings">
      <div className="check-row">
        <select aria-label="Профиль" className="field-select" value={selected} onChange={(e) => select(e.target.value)}>
          {edited.profiles.length === 0 && <option value="">Профилей нет</option>}
          {edited.profiles.map((p) => (
            <option key={p.id} value={p.id}>
              {p.id === edited.active ? `${p.name} — основной` : p.name}
            </option>
          ))}
        </select>
        {!loaded.forbidCustom && (
          <button type="button" className="secondary" onClick={(e) => presets(e.currentTarget)}>
            Добавить…
          </button>
        )}
      </div>
      {/* The status line keeps its own room above the fields, which scroll below it. */}
      <div role="status" className={status ? `note ai-status ${status.good ? 'good' : 'bad'}` : 'note ai-status empty'}>
        {status?.text}
      </div>
      <div className="ai-settings-body">
        {profile && (
          <>
            <div className="check-row">
              {profile.id !== edited.active && (
                <button type="button" className="secondary" onClick={() => setEdited({ ...edited, active: profile.id })}>
                  Сделать основным
                </button>
              )}
              {!loaded.forbidCustom && !profile.platform && (
                <button
                  type="button"
                  className="secondary"
                  onClick={() => {
                    const copy = copyOf(profile, newProfileId(edited.profiles, Date.now()));
                    addAndSelect({ ...edited, profiles: [...edited.profiles, copy] }, copy);
                  }}
                >
                  Копировать
                </button>
              )}
              {!profile.managed && (
                <button type="button" className="secondary" onClick={() => void remove(profile)}>
                  Удалить
                </button>
              )}
            </div>
            {profile.platform ? (
              <p className="hint-text">
                ИИ Велкоры работает через платформу: ключ и адрес не нужны. Модель подбирается сама, расход виден в личном кабинете.
              </p>
            ) : (
              <>
                {profile.managed && <p className="hint-text">Профиль задан администратором; неактивные поля менять нельзя.</p>}
                <ProfileFields
                  profile={profile}
                  texts={texts}
                  typedKey={typedKey}
                  keyStored={loaded.hasKey[profile.id] === true}
                  models={models}
                  fetching={operation === 'models'}
                  running={operation !== null}
                  onChange={change}
                  onTexts={setTexts}
                  onKey={(key) => setKeys({ ...keys, [profile.id]: key })}
                  onFetchModels={fetchModels}
                />
              </>
            )}
          </>
        )}
        <div className="check-row">
          {profile && (
            <button type="button" className="secondary" disabled={operation !== null} onClick={test}>
              {operation === 'test' ? 'Проверяю…' : 'Проверить подключение'}
            </button>
          )}
          <button
            type="button"
            className="primary"
            disabled={operation !== null || !settingsChanged(loaded, edited, keys)}
            onClick={save}
          >
            Сохранить
          </button>
        </div>
        <p className="hint-text">
          {profile?.platform
            ? 'Текст документа отправляется платформе Велкора только после вашего разрешения.'
            : 'Ключ хранится в связке ключей системы. Текст документа отправляется на указанный сервер только после вашего разрешения.'}
        </p>
      </div>
      <Popover anchor={menu?.anchor ?? null} entries={menu?.entries ?? []} onClose={() => setMenu(null)} />
    </div>
  );
}
