import { useEffect, useRef, type ReactNode } from 'react';
import { Icon } from './Icon';
import { keepTabInside } from './focusKeeping';

export interface ModalProps {
  /** The title shown in the head. */
  title: string;
  /** The accessible label of the dialog; the title unless given. */
  label?: string;
  /** Classes of the box besides "modal". */
  className?: string;
  /** Classes of the backdrop besides "modal-back", such as "over" for a dialog over dialogs. */
  backClassName?: string;
  /**
   * What closing asks for: the close button, Escape and a press on the backdrop call it. A
   * dialog without it has no close button and ignores Escape and the backdrop.
   */
  onClose?: () => void;
  /** The close button is shown but disabled. */
  closeDisabled?: boolean;
  /** Tab and Shift+Tab go round the dialog's own controls instead of leaving it. */
  keepFocus?: boolean;
  /** The box's content under the head. */
  children: ReactNode;
}

/**
 * A modal dialog: the box on a dimmed backdrop, its head with the title and a close button.
 * The close button, Escape (its default prevented) and a press on the backdrop (not on the box)
 * close it. Mounted only while open, so its key listener exists only then.
 */
export function Modal({ title, label, className, backClassName, onClose, closeDisabled, keepFocus, children }: ModalProps) {
  const close = useRef(onClose);
  close.current = onClose;
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Tab' && keepFocus && box.current) keepTabInside(box.current, event);
      if (event.key !== 'Escape' || !close.current) return;
      event.preventDefault();
      close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [keepFocus]);

  return (
    <div
      className={backClassName ? `modal-back ${backClassName}` : 'modal-back'}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose?.();
      }}
    >
      <div
        ref={box}
        className={className ? `modal ${className}` : 'modal'}
        role="dialog"
        aria-modal="true"
        aria-label={label ?? title}
      >
        <div className="head">
          <span className="title">{title}</span>
          {onClose && (
            <button
              type="button"
              className="tb"
              aria-label="Закрыть"
              title="Закрыть (Esc)"
              disabled={closeDisabled}
              onClick={onClose}
            >
              <Icon name="close" size={14} />
            </button>
          )}
        </div>
        {children}
      </div>
    </div>
  );
}
