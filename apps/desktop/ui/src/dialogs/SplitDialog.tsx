import { useState } from 'react';
import type { SplitRule } from '../commands';
import { Modal } from '../widgets/Modal';
import { planSplit, type SplitMode } from './splitRanges';

export interface SplitDialogProps {
  open: boolean;
  /** Pages of the active document, 0 without one. */
  pageCount: number;
  onSplit: (rule: SplitRule) => void;
  onClose: () => void;
}

/** Whole pages per part as typed: the whole part of the number, not below 0; 0 when it is none. */
function partSizeOf(text: string): number {
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) && n > 0 ? n : 0;
}

/**
 * Splitting the active document: every N pages, or by ranges typed by the user. Mode, part size
 * and ranges stay as they were between openings.
 */
export function SplitDialog({ open, pageCount, onSplit, onClose }: SplitDialogProps) {
  const [mode, setMode] = useState<SplitMode>('every');
  const [sizeText, setSizeText] = useState('1');
  const [rangesText, setRangesText] = useState('');
  if (!open) return null;

  const plan = planSplit(mode, partSizeOf(sizeText), rangesText, pageCount);
  const ready = plan.rule !== null && plan.files > 0;
  return (
    <Modal title="Разделить документ" className="cmp-dialog" onClose={onClose}>
      <div className="modal-body cmp-body">
        <label className="check-row">
          <input type="radio" name="split" checked={mode === 'every'} onChange={() => setMode('every')} />
          По
          <input
            type="number"
            className="field-input split-size"
            aria-label="Страниц в файле"
            min={1}
            max={Math.max(1, pageCount)}
            value={sizeText}
            onFocus={() => setMode('every')}
            onChange={(event) => setSizeText(event.target.value)}
          />
          стр. в файле
        </label>
        <label className="check-row">
          <input type="radio" name="split" checked={mode === 'ranges'} onChange={() => setMode('ranges')} />
          По диапазонам
        </label>
        <input
          type="text"
          className="field-input"
          aria-label="Диапазоны страниц"
          placeholder={`например: 1-3, 4-10, 11-${pageCount}`}
          value={rangesText}
          onFocus={() => setMode('ranges')}
          onChange={(event) => setRangesText(event.target.value)}
        />
        {plan.error ? (
          <div className="note cmp-problem">{plan.error}</div>
        ) : (
          <div className="hint-text">
            Получится файлов: {plan.files}. В документе {pageCount} стр.; правки и распознанный текст войдут в файлы.
          </div>
        )}
        <div className="dialog-actions">
          <button type="button" className="secondary" onClick={onClose}>
            Отмена
          </button>
          <button
            type="button"
            className="primary"
            disabled={!ready}
            onClick={() => plan.rule && ready && onSplit(plan.rule)}
          >
            Выбрать папку и разделить…
          </button>
        </div>
      </div>
    </Modal>
  );
}
