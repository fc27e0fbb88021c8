import { useEffect, useRef } from 'react';

export interface ScanAddressRowProps {
  /** The typed address, or null while the row is not asked for. */
  address: string | null;
  busy: boolean;
  onType: (text: string) => void;
  onAdd: () => void;
}

/**
 * The row for a scanner's address. It keeps its room while it is not asked for, unseen and out
 * of reach, so the dialog keeps its size and its buttons their places when «По адресу…» opens it;
 * once shown, its field takes the focus.
 */
export function ScanAddressRow({ address, busy, onType, onAdd }: ScanAddressRowProps) {
  const field = useRef<HTMLInputElement>(null);
  const shown = address !== null;
  useEffect(() => {
    if (shown) field.current?.focus();
  }, [shown]);

  return (
    <div className="cmp-row" style={shown ? undefined : { visibility: 'hidden' }} aria-hidden={!shown}>
      <label className="cmp-label" htmlFor="scan-address">
        Адрес
      </label>
      <div className="cmp-side cmp-row">
        <input
          ref={field}
          id="scan-address"
          type="text"
          className="field-input grow"
          placeholder="например, 192.168.1.20"
          disabled={busy || !shown}
          value={address ?? ''}
          onChange={(event) => onType(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') onAdd();
          }}
        />
        <button type="button" className="secondary" disabled={busy || !shown || address.trim() === ''} onClick={onAdd}>
          Добавить
        </button>
      </div>
    </div>
  );
}
