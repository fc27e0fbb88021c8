import type { CompareStatus } from '../commands';
import { Icon } from '../widgets/Icon';
import { formatLabel } from './changes';
import type { Side } from '../state/compareTab';

export interface PaneHeadProps {
  side: Side;
  job: CompareStatus;
  running: boolean;
  onSwap: () => void;
}

/** The details of a side: its format, its page count and the notes on its state. */
export function sideDetails(job: CompareStatus, side: Side, running: boolean): string {
  const info = job[side];
  let text = formatLabel(info.format);
  if (info.pages && info.pageCount > 0) text += `, ${info.pageCount} стр.`;
  const notes: string[] = [];
  if (info.closed) notes.push('файл закрыт');
  if (running && info.ocrTotal > 0 && info.ocrDone < info.ocrTotal) notes.push(`распознаю ${info.ocrDone} из ${info.ocrTotal}`);
  if (info.ocrFailed > 0) notes.push(`не распознано ${info.ocrFailed} стр.`);
  if (!running && (side === 'a' ? job.emptyA : job.emptyB)) notes.push('текст не найден');
  return notes.length > 0 ? `${text} · ${notes.join(', ')}` : text;
}

/** A pane's head: the side's badge, its name and details; pane A's also holds the swap button. */
export function PaneHead({ side, job, running, onSwap }: PaneHeadProps) {
  const info = job[side];
  return (
    <div className="cmp-head">
      <span className={`cmp-badge ${side}`}>{side === 'a' ? 'Было' : 'Стало'}</span>
      <span className="cmp-name" title={info.path}>
        {info.name}
      </span>
      <span className="cmp-meta">{sideDetails(job, side, running)}</span>
      {side === 'a' && (
        <>
          <span className="grow" />
          <button
            type="button"
            className="tb"
            title="Поменять местами"
            aria-label="Поменять местами"
            disabled={running}
            onClick={onSwap}
          >
            <Icon name="swap" size={16} />
          </button>
        </>
      )}
    </div>
  );
}
