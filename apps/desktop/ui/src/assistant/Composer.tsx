import { useEffect, useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { Icon } from '../widgets/Icon';

/** The composer's field grows with its text up to this height. */
export const COMPOSER_MAX_HEIGHT = 160;

export interface ComposerProps {
  text: string;
  onText: (text: string) => void;
  placeholder: string;
  /** No profile to talk through: the field is disabled. */
  disabled: boolean;
  busy: boolean;
  onSend: () => void;
  onStop: () => void;
  /** The field is to take the focus. */
  focusPending: boolean;
  onFocusTaken: () => void;
}

/** The message field with the send button, or the stop button while a turn runs. */
export function Composer({ text, onText, placeholder, disabled, busy, onSend, onStop, focusPending, onFocusTaken }: ComposerProps) {
  const field = useRef<HTMLTextAreaElement>(null);

  // One row that grows with the text; an emptied field shrinks back.
  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, COMPOSER_MAX_HEIGHT)}px`;
  }, [text]);

  useEffect(() => {
    if (!focusPending) return;
    field.current?.focus();
    onFocusTaken();
  }, [focusPending, onFocusTaken]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    onSend();
  };

  return (
    <div className="ai-input">
      <div className={disabled ? 'ai-composer disabled' : 'ai-composer'}>
        <textarea
          ref={field}
          rows={1}
          value={text}
          placeholder={placeholder}
          disabled={disabled}
          aria-label="Сообщение ассистенту"
          onChange={(event) => onText(event.target.value)}
          onKeyDown={onKeyDown}
        />
        {busy ? (
          <button type="button" className="ai-send stop" title="Остановить" aria-label="Остановить" onClick={onStop}>
            <span className="stop-square" />
          </button>
        ) : (
          <button
            type="button"
            className="ai-send"
            title="Отправить (Enter)"
            aria-label="Отправить"
            disabled={disabled || text.trim() === ''}
            onClick={onSend}
          >
            <Icon name="send" size={16} />
          </button>
        )}
      </div>
      <div className="ai-input-hint">Enter — отправить, Shift+Enter — новая строка</div>
    </div>
  );
}
