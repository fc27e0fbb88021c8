import { useLayoutEffect, useRef, useState } from 'react';
import { errorText, shellBridge, type CompareOptions, type SourceDto } from '../commands';
import { fileNameOf } from '../base/names';
import { Modal } from '../widgets/Modal';
import { Icon } from '../widgets/Icon';
import { setupProblems, SIDE_FILE_FILTERS } from './setup';
import type { Side } from '../state/compareTab';

export interface CompareDialogProps {
  open: boolean;
  tabs: ReadonlyArray<{ id: number; fileName: string; path: string }>;
  /** The active document, side A at each opening. */
  activeId: number | null;
  options: CompareOptions;
  onOptions: (options: CompareOptions) => void;
  onStart: (a: SourceDto, b: SourceDto, options: CompareOptions) => void;
  onClose: () => void;
}

const FILE_ENTRY = 'file';
const SIDE_NAMES: Record<Side, string> = { a: 'Что было', b: 'Что стало' };

/** The value of a side's list: its file entry, its open tab, or "Выберите…". */
function listValue(side: SourceDto | null, tabs: CompareDialogProps['tabs']): string {
  if (side?.kind === 'file') return FILE_ENTRY;
  if (side?.kind === 'document' && tabs.some((t) => t.id === side.id)) return `doc:${side.id}`;
  return '';
}

/** The choice of two sides, "Было" and "Стало", and of what counts as a difference. */
export function CompareDialog(props: CompareDialogProps) {
  const { open, tabs, activeId, options } = props;
  const [sides, setSides] = useState<Record<Side, SourceDto | null>>({ a: null, b: null });
  const [wasOpen, setWasOpen] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setSides({ a: activeId === null ? null : { kind: 'document', id: activeId }, b: null });
      setProblem(null);
    }
  }

  useLayoutEffect(() => {
    if (open) boxRef.current?.closest('.modal')?.querySelector<HTMLElement>('select, button')?.focus();
  }, [open]);

  if (!open) return null;

  const setSide = (side: Side, value: SourceDto | null) => setSides((s) => ({ ...s, [side]: value }));
  const chooseFile = async (side: Side) => {
    try {
      const answer = await shellBridge().dialog.open({
        title: SIDE_NAMES[side],
        multiple: false,
        directory: false,
        filters: SIDE_FILE_FILTERS,
      });
      const path = Array.isArray(answer) ? answer[0] : answer;
      if (path) setSide(side, { kind: 'file', path });
    } catch (failure) {
      setProblem(errorText(failure));
    }
  };
  const problems = setupProblems(sides.a, sides.b, tabs);
  const ready = sides.a !== null && sides.b !== null && problems.length === 0;

  const sideRow = (side: Side) => {
    const value = sides[side];
    return (
      <div className="cmp-row">
        <span className="cmp-label">{side === 'a' ? 'Было' : 'Стало'}</span>
        <select
          className="field-select cmp-side"
          aria-label={SIDE_NAMES[side]}
          value={listValue(value, tabs)}
          onChange={(event) => {
            const chosen = event.target.value;
            if (chosen === '') setSide(side, null);
            else if (chosen === FILE_ENTRY) void chooseFile(side);
            else setSide(side, { kind: 'document', id: Number(chosen.slice(4)) });
          }}
        >
          <option value="">Выберите…</option>
          {tabs.map((tab) => (
            <option key={tab.id} value={`doc:${tab.id}`}>
              {tab.fileName}
            </option>
          ))}
          <option value={FILE_ENTRY}>{value?.kind === 'file' ? fileNameOf(value.path) : 'Файл на диске…'}</option>
        </select>
        <button type="button" className="secondary" onClick={() => void chooseFile(side)}>
          Выбрать…
        </button>
      </div>
    );
  };

  return (
    <Modal title="Сравнить документы" className="cmp-dialog" onClose={props.onClose}>
      <div ref={boxRef} className="cmp-body">
        {sideRow('a')}
        <div className="cmp-swap-row">
          <span className="cmp-label" />
          <button
            type="button"
            className="tb"
            title="Поменять местами"
            aria-label="Поменять местами"
            disabled={sides.a === null && sides.b === null}
            onClick={() => setSides((s) => ({ a: s.b, b: s.a }))}
          >
            <Icon name="swap" size={16} />
          </button>
        </div>
        {sideRow('b')}
        <h4>Считать различием</h4>
        <label className="check-row">
          <input
            type="checkbox"
            checked={!options.ignoreCase}
            onChange={(event) => props.onOptions({ ...options, ignoreCase: !event.target.checked })}
          />
          Регистр букв
        </label>
        <label className="check-row">
          <input
            type="checkbox"
            checked={!options.ignorePunct}
            onChange={(event) => props.onOptions({ ...options, ignorePunct: !event.target.checked })}
          />
          Знаки препинания <span className="hint-text">(показываются как мелкие)</span>
        </label>
        <div className="hint-text">
          Сравниваются слова в порядке чтения: шрифт, кегль, переносы строк и разбивка на страницы различием не
          считаются. Сканы и картинки сначала распознаются. Word, Excel и текст показываются текстом.
        </div>
        {[...problems, ...(problem ? [problem] : [])].map((text) => (
          <div key={text} className="note cmp-problem">
            {text}
          </div>
        ))}
        <div className="cmp-actions">
          <button type="button" className="secondary" onClick={props.onClose}>
            Отмена
          </button>
          <button
            type="button"
            className="primary"
            disabled={!ready}
            onClick={() => sides.a && sides.b && props.onStart(sides.a, sides.b, options)}
          >
            Сравнить
          </button>
        </div>
      </div>
    </Modal>
  );
}
