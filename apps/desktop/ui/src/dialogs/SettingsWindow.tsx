import { useEffect, useRef } from 'react';
import type { SettingsSection } from '../base/types';
import { Modal } from '../widgets/Modal';
import { SETTINGS_SECTIONS, type SectionProps } from './settingsSections';

export interface SettingsWindowProps extends SectionProps {
  open: boolean;
  section: SettingsSection;
  onSection: (section: SettingsSection) => void;
  onClose: () => void;
}

/**
 * The settings: the sections listed on the left, the current one's content on the right, in a
 * window of one size for every section, so that the list stays under the pointer. The focus
 * stays inside while it is open and starts on the current section's entry; Escape, the close
 * button and the backdrop close it. A section id without an entry shows the title "Настройки"
 * and no content.
 */
export function SettingsWindow({ open, section, onSection, onClose, ...sectionProps }: SettingsWindowProps) {
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => list.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.focus());
    return () => clearTimeout(timer);
  }, [open]);

  if (!open) return null;
  const entry = SETTINGS_SECTIONS.find((s) => s.id === section);
  return (
    <Modal
      title={entry?.label ?? 'Настройки'}
      label={entry ? `Настройки — ${entry.label}` : 'Настройки'}
      className="wide"
      onClose={onClose}
      keepFocus
    >
      <div ref={list} className="sections" role="tablist" aria-orientation="vertical">
        {SETTINGS_SECTIONS.map((s) => (
          <button
            key={s.id}
            type="button"
            role="tab"
            aria-selected={s.id === section}
            onClick={() => onSection(s.id)}
          >
            {s.label}
          </button>
        ))}
      </div>
      <div className="modal-body" role="tabpanel" aria-label={entry?.label}>
        {entry && <entry.Content {...sectionProps} />}
      </div>
    </Modal>
  );
}
