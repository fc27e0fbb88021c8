import type { CompareChange, CompareStatus, ReportFormat } from '../commands';
import { changeLabel, hardlyMatches, placeLabel } from './changes';
import { similarityPercent, wholePercent } from './similarity';
import type { CompareTab, Side } from '../state/compareTab';
import { countText, type PluralForms } from '../widgets/numbers';

const WORDS: PluralForms = ['слово', 'слова', 'слов'];

export interface CompareSummaryProps {
  tab: CompareTab;
  onReport: (format: ReportFormat) => void;
}

function Prop({ k, v, title }: { k: string; v: string; title?: string }) {
  return (
    <div className="prop">
      <span className="k">{k}</span>
      <span className="v" title={title}>
        {v}
      </span>
    </div>
  );
}

const SIDE_LETTER: Record<Side, string> = { a: 'A', b: 'B' };

/** The notes on the comparison's state, in the order they are shown. */
export function summaryNotes(job: CompareStatus, summary: CompareTab['job']['summary']): string[] {
  const notes: string[] = [];
  if (hardlyMatches(summary, job)) notes.push('Документы почти не совпадают: возможно, это разные документы.');
  if (job.emptyA) notes.push('В документе A не найдено текста.');
  if (job.emptyB) notes.push('В документе B не найдено текста.');
  for (const side of ['a', 'b'] as const) {
    const info = job[side];
    const letter = SIDE_LETTER[side];
    if (info.ocrFailed > 0) notes.push(`${letter}: не распознано ${info.ocrFailed} стр., они считаются пустыми.`);
    if (info.closed) notes.push(`${letter}: вкладка закрыта, сравнение живёт на своей копии.`);
  }
  return notes;
}

/** "A: стр. 2, B: стр. 3": where the change stands on each side that has words. */
export function changePlaces(change: CompareChange): string {
  const parts: string[] = [];
  if (change.a) parts.push(`A: ${placeLabel(change.a.first)}`);
  if (change.b) parts.push(`B: ${placeLabel(change.b.first)}`);
  return parts.join(', ');
}

/** The inspector's summary of the comparison shown: sides, similarity, counts, notes, selection, report. */
export function CompareSummary({ tab, onReport }: CompareSummaryProps) {
  const { job, report } = tab;
  const summary = report?.summary ?? job.summary;
  const change = tab.selected === null ? undefined : report?.changes[tab.selected];
  return (
    <div className="scroll">
      <Prop k="Было" v={job.a.name} title={job.a.path} />
      <Prop k="Стало" v={job.b.name} title={job.b.path} />
      {summary ? (
        <>
          <Prop k="Сходство" v={similarityPercent(summary.similarity)} />
          <div
            className="bar"
            role="progressbar"
            aria-valuenow={wholePercent(summary.similarity)}
            aria-valuemin={0}
            aria-valuemax={100}
          >
            <div className="i" style={{ width: `${summary.similarity * 100}%` }} />
          </div>
          <Prop k="Слов" v={`${summary.tokensA} и ${summary.tokensB}, совпало ${summary.matched}`} />
          <h4>Изменения</h4>
          <div className="legend">
            <Legend kind="ins" text={`вставки ${summary.inserted}`} />
            <Legend kind="del" text={`удаления ${summary.deleted}`} />
            <Legend kind="rep" text={`замены ${summary.replaced}`} />
            <Legend kind="mov" text={`перемещения ${summary.moved}`} />
            <Legend kind="minor" text={`мелкие ${summary.minor}`} />
            <Legend kind="doubt" text={`сомнительные ${summary.doubtful}`} />
          </div>
          {summary.boilerplate[0] + summary.boilerplate[1] > 0 && (
            <div className="hint-text">
              {`Колонтитулы и номера страниц не сравнивались: ${summary.boilerplate[0]} и ${countText(summary.boilerplate[1], WORDS)}.`}
            </div>
          )}
        </>
      ) : (
        <div className="hint-text">
          {job.stage.stage === 'failed' ? `Не удалось сравнить: ${job.stage.error}` : 'Сравнение идёт…'}
        </div>
      )}
      {summaryNotes(job, summary).map((note) => (
        <div key={note} className="note">
          {note}
        </div>
      ))}
      {change && (
        <>
          <h4>Выбранное изменение</h4>
          <Prop k="Вид" v={changeLabel(change)} />
          <Prop k="Где" v={changePlaces(change)} />
          <div>
            {change.before !== '' && <span className="ctx">{`…${change.before} `}</span>}
            {change.a && <span className="was">{change.a.text}</span>}
            {change.a && change.b && ' '}
            {change.b && <span className="now">{change.b.text}</span>}
            {change.after !== '' && <span className="ctx">{` ${change.after}…`}</span>}
          </div>
        </>
      )}
      <h4>Отчёт</h4>
      <div className="row-buttons">
        <button type="button" className="secondary" disabled={!summary} onClick={() => onReport('md')}>
          Markdown…
        </button>
        <button type="button" className="secondary" disabled={!summary} onClick={() => onReport('pdf')}>
          PDF…
        </button>
      </div>
      <div className="hint-text">
        Сравниваются слова в порядке чтения. Оформление, переносы строк и разбивка на страницы различием не считаются.
      </div>
    </div>
  );
}

function Legend({ kind, text }: { kind: string; text: string }) {
  return (
    <span>
      <span className={`lg ${kind}`} />
      {text}
    </span>
  );
}
