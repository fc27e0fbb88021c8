import { useState } from 'react';
import type { ProposalItem, ProposalState } from '../commands';
import { keyText } from '../base/keys';
import { Icon } from '../widgets/Icon';

export interface ProposalCardProps {
  proposal: ProposalState;
  /** Its applied edits were taken back by an undo. */
  undone?: boolean;
  /** Shown without choices and buttons: in a comparison, or while its turn still runs. */
  readOnly: boolean;
  /** The chosen items' indexes, ascending. */
  onApply: (selected: number[]) => void;
  onReject: () => void;
  onGoTo: (page: number, wordIds: number[]) => void;
}

/** A card of page actions when every item is one, else a card of text edits. */
export const isActionCard = (proposal: ProposalState) =>
  proposal.items.length > 0 && proposal.items.every((item) => item.action);

export function cardTitle(proposal: ProposalState, undone = false): string {
  const actions = isActionCard(proposal);
  if (undone && proposal.status === 'applied' && !actions) return `Правки отменены: ${proposal.applied}`;
  if (proposal.status === 'applied') return actions ? `Выполнено действий: ${proposal.applied}` : `Применено правок: ${proposal.applied}`;
  if (proposal.status === 'rejected') return actions ? 'Действия отклонены' : 'Правки отклонены';
  const count = proposal.items.length;
  return actions ? `Предложено действий: ${count}` : `Предложено правок: ${count}`;
}

/** "Применить все", "Выполнить выбранные (2)". */
export function applyLabel(actions: boolean, chosen: number, total: number): string {
  const verb = actions ? 'Выполнить' : 'Применить';
  return chosen === total ? `${verb} все` : `${verb} выбранные (${chosen})`;
}

function ItemBody({ item }: { item: ProposalItem }) {
  return (
    <span className="ai-edit-body">
      {item.action ? (
        <span className="act">{item.old}</span>
      ) : (
        <>
          <span className="was">{item.old}</span>{' '}<span className="now">{item.new === '' ? '(удалить)' : item.new}</span>
        </>
      )}
      {item.reason && <span className="why">{item.reason}</span>}
    </span>
  );
}

/** An assistant's proposal: its items to choose, and "Отклонить" and apply while it is open. */
export function ProposalCard({ proposal, undone = false, readOnly, onApply, onReject, onGoTo }: ProposalCardProps) {
  const [chosen, setChosen] = useState<ReadonlySet<number>>(() => new Set(proposal.items.map((_, i) => i)));
  const open = proposal.status === 'open' && !readOnly;
  const actions = isActionCard(proposal);
  const toggle = (index: number) => {
    const next = new Set(chosen);
    if (!next.delete(index)) next.add(index);
    setChosen(next);
  };
  const selected = proposal.items.map((_, i) => i).filter((i) => chosen.has(i));

  return (
    <div className={`ai-card proposal ${undone ? 'undone' : proposal.status}`}>
      <div className="ai-card-head">
        <Icon name="rep" size={16} />
        <span>{cardTitle(proposal, undone)}</span>
      </div>
      {proposal.items.map((item, index) => (
        <div key={index} className="ai-edit">
          {open ? (
            <label className="check-row">
              <input
                type="checkbox"
                checked={chosen.has(index)}
                onChange={() => toggle(index)}
                aria-label={item.old}
              />
              <ItemBody item={item} />
            </label>
          ) : (
            <ItemBody item={item} />
          )}
          {item.page !== null && (
            <button type="button" className="cite" title="Перейти к странице" onClick={() => onGoTo(item.page!, item.wordIds)}>
              стр. {item.page + 1}
            </button>
          )}
        </div>
      ))}
      {proposal.missing.length > 0 && <p className="hint-text">Не найдено в документе: {proposal.missing.join(', ')}</p>}
      {open && (
        <div className="ai-card-actions">
          <button type="button" className="secondary" onClick={onReject}>
            Отклонить
          </button>
          <button type="button" className="primary" disabled={selected.length === 0} onClick={() => onApply(selected)}>
            {applyLabel(actions, selected.length, proposal.items.length)}
          </button>
        </div>
      )}
      {proposal.status === 'applied' && !undone && (
        <p className="hint-text">
          {actions ? `Отменить — ${keyText('undo')}, по шагам.` : `Отменить все эти правки разом — ${keyText('undo')}.`}
        </p>
      )}
    </div>
  );
}
