import { useEffect, useRef, type ReactNode } from 'react';
import { Icon } from '../widgets/Icon';

export interface ModalProps {
  /** The title, also the dialog's accessible label. */
  title: string;
  /** Classes of the box besides "modal". */
  className?: string;
  onClose: () => void;
  children: ReactNode;
}

/**
 * A modal dialog: the box on a dimmed backdrop, its head with the title and a close button.
 * The close button, Escape and a press on the backdrop (not on the box) close it. Mounted only
 * while open, so its Escape listener exists only then.
 */
export function Modal({ title, className, onClose, children }: ModalProps) {
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div
      className="modal-back"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className={className ? `modal ${className}` : 'modal'} role="dialog" aria-modal="true" aria-label={title}>
        <div className="head">
          <span className="title">{title}</span>
          <button type="button" className="tb" aria-label="Закрыть" title="Закрыть (Esc)" onClick={onClose}>
            <Icon name="close" size={14} />
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
