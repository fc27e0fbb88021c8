import type { SettingsView } from '../commands';
import type { SettingsSection } from '../app/types';
import { Modal } from '../dialogs/Modal';
import { AssistantSettings } from './AssistantSettings';

/** The sections of the settings in the order listed, with their labels. */
export const SETTINGS_SECTIONS: ReadonlyArray<[SettingsSection, string]> = [
  ['appearance', 'Оформление'],
  ['panels', 'Панели'],
  ['assistant', 'ИИ Ассистент'],
  ['about', 'О программе'],
];

/** What a section this version does not have shows. */
export const SECTION_NOT_YET_BUILT = 'Этот раздел ещё не подключён в этой версии интерфейса';

export interface SettingsFrameProps {
  section: SettingsSection;
  onSection: (section: SettingsSection) => void;
  onClose: () => void;
  onAiSaved: (view: SettingsView) => void;
}

/**
 * The settings dialog: its sections listed on the left, the chosen one beside them. Of the
 * sections, this version has the assistant's; the others say that they are not there yet.
 */
export function SettingsFrame({ section, onSection, onClose, onAiSaved }: SettingsFrameProps) {
  const label = SETTINGS_SECTIONS.find(([id]) => id === section)?.[1];
  return (
    <Modal title={label ? `Настройки — ${label}` : 'Настройки'} className={section === 'assistant' ? 'wide' : undefined} onClose={onClose}>
      <div className="sections" role="tablist" aria-orientation="vertical">
        {SETTINGS_SECTIONS.map(([id, text]) => (
          <button key={id} type="button" role="tab" aria-selected={id === section} onClick={() => onSection(id)}>
            {text}
          </button>
        ))}
      </div>
      <div className="modal-body" role="tabpanel">
        {section === 'assistant' ? <AssistantSettings onSaved={onAiSaved} /> : label && <p className="note">{SECTION_NOT_YET_BUILT}</p>}
      </div>
    </Modal>
  );
}
