import { useRef, useState } from 'react';
import { callCommand, errorText } from '../commands';
import type { UpdateOffer } from '../base/types';
import { progressPercent } from './updates';
import { Modal } from '../widgets/Modal';

export interface UpdateDialogProps {
  update: UpdateOffer | null;
  /** "Позже": the root forgets the offer. */
  onClose: () => void;
}

/** The width of the bar's fill while no percentage is known. */
const UNKNOWN_PROGRESS_PERCENT = 5;

/**
 * Installing: refused while documents have unsaved changes; otherwise the open paths are kept,
 * the update installed, the paths saved for the next start and the program restarted.
 */
async function installOffer(
  offer: UpdateOffer,
  show: { error: (text: string | null) => void; installing: (on: boolean) => void; progress: (done: number, total: number) => void },
): Promise<void> {
  show.error(null);
  let unsaved: string[];
  try {
    unsaved = await callCommand<string[]>('unsaved_documents');
  } catch {
    return;
  }
  if (unsaved.length > 0) {
    show.error(`Сначала сохраните изменения: ${unsaved.join(', ')}. После этого нажмите «Установить» ещё раз.`);
    return;
  }
  show.installing(true);
  try {
    const paths = await callCommand<string[]>('open_document_paths');
    await offer.install(show.progress);
    await callCommand('restore_paths_save', { paths });
    await offer.restart();
  } catch (failure) {
    show.error(errorText(failure));
    show.installing(false);
  }
}

/**
 * The offer of a found update, over the other dialogs. Only "Позже" closes it: it has no close
 * button and ignores Escape and the backdrop. A new offer starts it afresh.
 */
export function UpdateDialog({ update, onClose }: UpdateDialogProps) {
  const [shown, setShown] = useState(update);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Set from the press on, before the unsaved documents have answered, so one press installs once.
  const pressed = useRef(false);
  if (update !== shown) {
    setShown(update);
    setInstalling(false);
    setProgress(null);
    setError(null);
  }
  if (!update) return null;

  const percent = progressPercent(progress);
  const install = () => {
    if (pressed.current) return;
    pressed.current = true;
    void installOffer(update, {
      error: setError,
      installing: setInstalling,
      progress: (done, total) => setProgress({ done, total }),
    }).finally(() => {
      pressed.current = false;
    });
  };
  return (
    <Modal title={`Доступна Велкора ${update.version}`} label="Обновление" className="terms" backClassName="over">
      <div className="modal-body cmp-body">
        {update.notes ? <div className="update-notes">{update.notes}</div> : <p>Новая версия готова к установке.</p>}
        {installing && (
          <>
            <p>{percent === null ? 'Скачиваю…' : `Скачиваю: ${percent} %`}</p>
            <div className="bar">
              <div className="i" style={{ width: `${percent ?? UNKNOWN_PROGRESS_PERCENT}%` }} />
            </div>
          </>
        )}
        {error !== null && <div className="note error-note">{error}</div>}
        <div className="dialog-actions">
          <button type="button" className="secondary" disabled={installing} onClick={onClose}>
            Позже
          </button>
          <button type="button" className="primary" disabled={installing} onClick={install}>
            Установить и перезапустить
          </button>
        </div>
      </div>
    </Modal>
  );
}
