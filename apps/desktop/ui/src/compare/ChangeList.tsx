import { useEffect, useRef } from 'react';
import type { ChangeKind, CompareChange } from '../commands';
import { Icon } from '../widgets/Icon';
import { changeLabel, KIND_CLASS, kindClass, placeLabel } from './changes';
import type { CompareFilters, CompareTab } from '../state/compareTab';

export interface ChangeListProps {
  tab: CompareTab;
  listed: readonly CompareChange[];
  onSelect: (change: number) => void;
  onFilters: (filters: Partial<CompareFilters>) => void;
}

const KIND_CHIPS: Array<[ChangeKind, string]> = [
  ['insert', 'Вставки'],
  ['delete', 'Удаления'],
  ['replace', 'Замены'],
  ['move', 'Перемещения'],
];
const ALL_KINDS = KIND_CHIPS.map(([kind]) => kind);

/** The kinds listed after pressing a kind's chip: null again once all four are on. */
export function toggledKinds(kinds: ReadonlySet<ChangeKind> | null, kind: ChangeKind): ReadonlySet<ChangeKind> | null {
  const next = new Set(kinds ?? ALL_KINDS);
  if (next.has(kind)) next.delete(kind);
  else next.add(kind);
  return next.size === ALL_KINDS.length ? null : next;
}

/** The line over the list once the report is there. */
export function listCountText(all: number, listed: number): string {
  if (all === 0) return 'Различий нет';
  if (listed === 0) return 'По фильтрам ничего';
  return `${listed} из ${all}`;
}

interface ChipProps {
  label: string;
  count: number | null;
  on: boolean;
  kind?: string;
  tooltip?: string;
  disabled: boolean;
  onPress: () => void;
}

function Chip({ label, count, on, kind, tooltip, disabled, onPress }: ChipProps) {
  const classes = ['chip', kind, on && 'on'].filter(Boolean).join(' ');
  return (
    <button type="button" className={classes} aria-pressed={on} title={tooltip} disabled={disabled} onClick={onPress}>
      {count === null ? label : `${label} ${count}`}
    </button>
  );
}

/** The sidebar's list of a comparison's changes with its filter chips. */
export function ChangeList({ tab, listed, onSelect, onFilters }: ChangeListProps) {
  const { report, kinds, selected } = tab;
  const running = tab.job.stage.stage !== 'done';
  const ready = report !== null;
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const current = listRef.current?.querySelector('.change.current');
    current?.scrollIntoView?.({ block: 'nearest' });
  }, [selected]);

  const plainCount = (kind: ChangeKind) =>
    report ? report.changes.filter((c) => c.kind === kind && !c.minor && !c.ocrDoubt).length : null;

  return (
    <div className="scroll">
      <div className="chips">
        {KIND_CHIPS.map(([kind, label]) => (
          <Chip
            key={kind}
            label={label}
            count={plainCount(kind)}
            kind={KIND_CLASS[kind]}
            on={kinds === null || kinds.has(kind)}
            disabled={!ready}
            onPress={() => onFilters({ kinds: toggledKinds(kinds, kind) })}
          />
        ))}
      </div>
      <div className="chips">
        <Chip
          label="Мелкие"
          tooltip="Только пунктуация или регистр"
          count={report ? report.summary.minor : null}
          on={tab.showMinor}
          disabled={!ready}
          onPress={() => onFilters({ showMinor: !tab.showMinor })}
        />
        <Chip
          label="Сомнительные"
          kind="doubt"
          tooltip="Похоже на ошибку распознавания, а не на правку"
          count={report ? report.summary.doubtful : null}
          on={tab.showDoubtful}
          disabled={!ready}
          onPress={() => onFilters({ showDoubtful: !tab.showDoubtful })}
        />
      </div>
      {report && <div className="chips-head hint-text">{listCountText(report.changes.length, listed.length)}</div>}
      <div ref={listRef} role="list" aria-label="Изменения">
        {running && <div className="hint-text">Сравнение идёт…</div>}
        {listed.map((change) => (
          <ChangeEntry key={change.id} change={change} current={change.id === selected} onSelect={onSelect} />
        ))}
      </div>
    </div>
  );
}

function ChangeEntry({ change, current, onSelect }: { change: CompareChange; current: boolean; onSelect: (id: number) => void }) {
  const kind = kindClass(change);
  const place = change.b ? change.b.first : change.a?.first;
  return (
    <button type="button" role="listitem" className={current ? `change ${kind} current` : `change ${kind}`} onClick={() => onSelect(change.id)}>
      <div className="change-head">
        <span className="kind">
          <Icon name={kind} size={14} /> {changeLabel(change)}
        </span>
        <span>{placeLabel(place)}</span>
      </div>
      {change.a && <div className="was-text">{change.a.text}</div>}
      {change.b && <div className="now-text">{change.b.text}</div>}
    </button>
  );
}
