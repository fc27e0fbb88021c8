import { useState } from 'react';
import { errorText, shellBridge, type MergeSource } from '../commands';
import { chosenPaths, PDF_AND_PICTURES } from '../base/fileFilters';
import { fileNameOf } from '../base/names';
import { Icon } from '../widgets/Icon';
import { Modal } from '../widgets/Modal';

export interface MergeDialogProps {
  open: boolean;
  tabs: ReadonlyArray<{ id: number; fileName: string }>;
  /** The list each opening starts with: the active document, or nothing. */
  initial: MergeSource[];
  onMerge: (sources: MergeSource[]) => void;
  onClose: () => void;
}

/** Merging open tabs and files, in the order of the list, into one new document. */
export function MergeDialog({ open, tabs, initial, onMerge, onClose }: MergeDialogProps) {
  const [sources, setSources] = useState<MergeSource[]>(initial);
  const [wasOpen, setWasOpen] = useState(open);
  const [problem, setProblem] = useState<string | null>(null);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setSources(initial);
      setProblem(null);
    }
  }
  if (!open) return null;

  const listed = new Set(sources.flatMap((s) => (s.kind === 'document' ? [s.id] : [])));
  const offered = tabs.filter((t) => !listed.has(t.id));
  const add = (more: MergeSource[]) => setSources((list) => [...list, ...more]);
  const swap = (i: number, j: number) =>
    setSources((list) => {
      if (j < 0 || j >= list.length) return list;
      const next = [...list];
      [next[i], next[j]] = [next[j], next[i]];
      return next;
    });

  const addFiles = async () => {
    try {
      const answer = await shellBridge().dialog.open({
        title: 'Добавить файлы',
        multiple: true,
        directory: false,
        filters: [PDF_AND_PICTURES],
      });
      add(chosenPaths(answer).map((path) => ({ kind: 'file', path })));
    } catch (failure) {
      setProblem(errorText(failure));
    }
  };

  return (
    <Modal title="Объединить файлы" className="cmp-dialog merge-dialog" onClose={onClose}>
      <div className="modal-body cmp-body">
        <div className="hint-text">
          Файлы соединятся в этом порядке в новый документ. У каждого файла будет своя закладка, закладки и ссылки
          файлов сохранятся.
        </div>
        <ol className="merge-list">
          {sources.length === 0 ? (
            <li className="hint-text">Добавьте хотя бы два файла.</li>
          ) : (
            sources.map((source, i) => (
              <li key={i}>
                <SourceName source={source} tabs={tabs} />
                <RowButton label="Выше" icon="prev" disabled={i === 0} onClick={() => swap(i, i - 1)} />
                <RowButton label="Ниже" icon="next" disabled={i === sources.length - 1} onClick={() => swap(i, i + 1)} />
                <RowButton
                  label="Убрать"
                  tooltip="Убрать из списка"
                  icon="close"
                  onClick={() => setSources((list) => list.filter((_, k) => k !== i))}
                />
              </li>
            ))
          )}
        </ol>
        <div className="merge-add">
          <button type="button" className="secondary" onClick={() => void addFiles()}>
            Добавить файлы…
          </button>
          {offered.length > 0 && (
            <select
              className="field-select"
              aria-label="Добавить открытую вкладку"
              value=""
              onChange={(event) => {
                if (event.target.value !== '') add([{ kind: 'document', id: Number(event.target.value) }]);
              }}
            >
              <option value="">Добавить открытую вкладку…</option>
              {offered.map((tab) => (
                <option key={tab.id} value={String(tab.id)}>
                  {tab.fileName}
                </option>
              ))}
            </select>
          )}
        </div>
        {problem && <div className="note cmp-problem">{problem}</div>}
        <div className="dialog-actions">
          <button type="button" className="secondary" onClick={onClose}>
            Отмена
          </button>
          <button type="button" className="primary" disabled={sources.length < 2} onClick={() => onMerge(sources)}>
            Объединить
          </button>
        </div>
      </div>
    </Modal>
  );
}

function SourceName({ source, tabs }: { source: MergeSource; tabs: MergeDialogProps['tabs'] }) {
  if (source.kind === 'file') {
    return (
      <span className="merge-name" title={source.path}>
        {fileNameOf(source.path)}
      </span>
    );
  }
  const tab = tabs.find((t) => t.id === source.id);
  return (
    <span className="merge-name">
      {tab ? tab.fileName : 'закрытая вкладка'}
      <span className="hint-text"> — открытая вкладка</span>
    </span>
  );
}

interface RowButtonProps {
  label: string;
  tooltip?: string;
  icon: string;
  disabled?: boolean;
  onClick: () => void;
}

/** A small button of a list entry. */
function RowButton({ label, tooltip = label, icon, disabled, onClick }: RowButtonProps) {
  return (
    <button type="button" className="tb" aria-label={label} title={tooltip} disabled={disabled} onClick={onClick}>
      <Icon name={icon} size={12} />
    </button>
  );
}
