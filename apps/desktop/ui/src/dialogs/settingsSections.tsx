/**
 * The sections of the settings window, in list order. A section is an entry of
 * `SETTINGS_SECTIONS`: its id (one of `SettingsSection`), the label of its list entry and of the
 * window's title, and the component drawing its content from `SectionProps`. A section that
 * needs more of the root adds its properties to `SectionProps` and the root hands them to
 * `SettingsWindow`; a section that another feature draws is handed down made, as the
 * assistant's is.
 */
import { useEffect, useState, type ComponentType, type ReactNode } from 'react';
import type { BuildInfo } from '../commands';
import type { SettingsSection } from '../base/types';
import type { ThemeChoice } from '../styles/theme';
import { AboutPanel } from './AboutPanel';

/** What the root hands every section. */
export interface SectionProps {
  theme: ThemeChoice;
  onTheme: (theme: ThemeChoice) => void;
  onResetPanels: () => void;
  build: BuildInfo | null;
  onCheckUpdates: () => void;
  /** The assistant's settings, which the root makes. */
  assistant: ReactNode;
}

export interface SettingsSectionEntry {
  id: SettingsSection;
  label: string;
  Content: ComponentType<SectionProps>;
}

const THEMES: ReadonlyArray<{ value: ThemeChoice; label: string; description?: string }> = [
  { value: 'system', label: 'Как в системе', description: 'Следует за оформлением системы' },
  { value: 'light', label: 'Светлая' },
  { value: 'dark', label: 'Тёмная' },
];

function AppearanceSection({ theme, onTheme }: SectionProps) {
  return (
    <>
      <h4>Тема</h4>
      <div className="radios">
        {THEMES.map((choice) => (
          <label key={choice.value} className={choice.value === theme ? 'radio on' : 'radio'}>
            <input
              type="radio"
              name="theme"
              checked={choice.value === theme}
              onChange={() => onTheme(choice.value)}
            />
            <span>
              <b>{choice.label}</b>
              {choice.description && (
                <>
                  <br />
                  <small>{choice.description}</small>
                </>
              )}
            </span>
          </label>
        ))}
      </div>
      <p>Акцентный цвет берётся из настроек системы, где WebView его отдаёт.</p>
    </>
  );
}

/** How long the reset button says "Готово". */
export const RESET_DONE_MS = 1500;

function PanelsSection({ onResetPanels }: SectionProps) {
  const [done, setDone] = useState(false);
  useEffect(() => {
    if (!done) return;
    const timer = setTimeout(() => setDone(false), RESET_DONE_MS);
    return () => clearTimeout(timer);
  }, [done]);
  return (
    <>
      <h4>Боковая панель и инспектор</h4>
      <p>
        Панели прячутся сами при сужении окна и возвращаются при расширении, если вы не скрыли их вручную. Ширина
        запоминается.
      </p>
      <div>
        <button
          type="button"
          className="secondary"
          onClick={() => {
            onResetPanels();
            setDone(true);
          }}
        >
          {done ? 'Готово' : 'Вернуть панели по умолчанию'}
        </button>
      </div>
    </>
  );
}

function AssistantSection({ assistant }: SectionProps) {
  return <>{assistant}</>;
}

function AboutSection({ build, onCheckUpdates }: SectionProps) {
  return <AboutPanel build={build} onCheckUpdates={onCheckUpdates} />;
}

export const SETTINGS_SECTIONS: readonly SettingsSectionEntry[] = [
  { id: 'appearance', label: 'Оформление', Content: AppearanceSection },
  { id: 'panels', label: 'Панели', Content: PanelsSection },
  { id: 'assistant', label: 'ИИ Ассистент', Content: AssistantSection },
  { id: 'about', label: 'О программе', Content: AboutSection },
];
