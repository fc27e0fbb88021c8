import { useEffect, useRef, useState, type RefObject } from 'react';
import type { PasswordRequest } from '../base/types';
import { Modal } from '../widgets/Modal';

export interface PasswordDialogProps {
  /** The request; none keeps the dialog closed. */
  ask: PasswordRequest | null;
  busy: boolean;
  onSubmit: (password: string) => void;
  onClose: () => void;
}

export const PASSWORDS_DIFFER = 'Пароли не совпадают';

/**
 * Asks for a password: to open a protected file, twice to set one on the active document, or the
 * owner password of a file with restricted permissions.
 * Every new request empties the fields and puts the focus into the first one; the password is
 * handed on exactly as typed.
 */
export function PasswordDialog({ ask, busy, onSubmit, onClose }: PasswordDialogProps) {
  const [fields, setFields] = useState({ request: ask, password: '', repeat: '' });
  const first = useRef<HTMLInputElement>(null);
  if (fields.request !== ask) setFields({ request: ask, password: '', repeat: '' });

  useEffect(() => {
    if (!ask) return;
    const timer = setTimeout(() => first.current?.focus());
    return () => clearTimeout(timer);
  }, [ask]);

  if (!ask) return null;
  const setting = ask.kind === 'set';
  const { password, repeat } = fields.request === ask ? fields : { password: '', repeat: '' };
  const enabled = password !== '' && !busy && (!setting || password === repeat);
  const problem = setting ? (repeat !== '' && repeat !== password ? PASSWORDS_DIFFER : null) : (ask.error ?? null);
  const title = setting ? 'Пароль на открытие' : ask.kind === 'owner' ? 'Пароль владельца' : 'Документ защищён паролем';
  const hint = setting
    ? `«${ask.fileName}» будет открываться только с этим паролем (шифрование AES-256). Пароль ставится при сохранении. Забытый пароль восстановить нельзя.`
    : ask.kind === 'owner'
      ? `Права на «${ask.fileName}» ограничены: ${ask.password === null ? 'снять защиту' : 'сменить пароль'} можно только с паролем владельца.`
      : `Чтобы открыть «${ask.fileName}», введите пароль.`;
  const action = setting ? 'Поставить пароль' : ask.kind === 'owner' ? 'Продолжить' : 'Открыть';
  const change = (field: 'password' | 'repeat', value: string) => setFields((f) => ({ ...f, [field]: value }));

  return (
    <Modal title={title} className="cmp-dialog" onClose={onClose}>
      <form
        className="modal-body cmp-body"
        onSubmit={(event) => {
          event.preventDefault();
          if (enabled) onSubmit(password);
        }}
      >
        <div className="hint-text">{hint}</div>
        <PasswordField
          inputRef={first}
          placeholder={ask.kind === 'owner' ? 'Пароль владельца' : 'Пароль'}
          value={password}
          onChange={(v) => change('password', v)}
        />
        {setting && <PasswordField placeholder="Ещё раз" value={repeat} onChange={(v) => change('repeat', v)} />}
        {problem && <div className="note cmp-problem">{problem}</div>}
        <div className="dialog-actions">
          <button type="button" className="secondary" onClick={onClose}>
            Отмена
          </button>
          <button type="submit" className="primary" disabled={!enabled}>
            {action}
          </button>
        </div>
      </form>
    </Modal>
  );
}

interface PasswordFieldProps {
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  inputRef?: RefObject<HTMLInputElement>;
}

/** A password field that the browser is asked not to fill in by itself. */
function PasswordField({ placeholder, value, onChange, inputRef }: PasswordFieldProps) {
  return (
    <input
      ref={inputRef}
      type="password"
      className="field-input"
      placeholder={placeholder}
      aria-label={placeholder}
      autoComplete="off"
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}
