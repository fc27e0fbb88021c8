/** The self-test's comparisons: two PDF files, a PDF with its Word version, a scan with its original. */
import { commands, sleep, type CompareChange, type CompareOptions, type CompareResult, type SourceDto } from '../commands';
import type { SelftestRun } from './context';
import { runStep, snapshot } from './steps';

const OPTIONS: CompareOptions = { ignoreCase: false, ignorePunct: false };
const COMPARE_POLL_MS = 500;
const COMPARE_LIMIT_MS = 20 * 60 * 1000;
/** The scan must come this close to its original. */
const SCAN_SIMILARITY = 0.97;

/** A known edit: the text of side A and of side B; an empty text matches any side. */
export type KnownEdit = readonly [a: string, b: string];

const TEN_EDITS: readonly KnownEdit[] = [
  ['функций', 'фун'],
  ['скорость', 'рость'],
  ['Linux', 'Mac'],
  ['Linux', 'MAC'],
  ['Просмотр', 'Про'],
  ['+', '+F'],
  ['ContentReader', 'ContentRea'],
  ['Business', 'Businesssss'],
  ['Business', 'Bussss'],
  ['PDF', 'PDFFF'],
];
const WORD_EDITS: readonly KnownEdit[] = [
  ['10', '30'],
  ['Ромашка', 'Василёк'],
  ['третьих', ''],
];

function sideMatches(text: string, side: CompareChange['a']): boolean {
  return text === '' || (side !== null && side.text.includes(text));
}

/**
 * How many known edits the changes hold, each taken by the first unmarked change that matches it
 * on both sides, and how many changes that are not minor are left over.
 */
export function countKnownEdits(changes: readonly CompareChange[], pairs: readonly KnownEdit[]) {
  const marked = new Set<number>();
  let found = 0;
  for (const [a, b] of pairs) {
    const i = changes.findIndex((c, index) => !marked.has(index) && sideMatches(a, c.a) && sideMatches(b, c.b));
    if (i < 0) continue;
    marked.add(i);
    found += 1;
  }
  const extra = changes.filter((c, index) => !marked.has(index) && c.minor === null).length;
  return { found, extra, text: `найдено ${found} из ${pairs.length} известных правок, лишних изменений ${extra}` };
}

/** A similarity as a percentage with at most one decimal: 0.9734 → 97.3, 1 → 100. */
export function similarityText(similarity: number): string {
  return String(Math.round(similarity * 1000) / 10);
}

/** Compares two files of "vhod", through the interface's own tab or by command; answers its id and result. */
async function runComparison(run: SelftestRun, a: string, b: string, throughInterface: boolean) {
  const side = (name: string): SourceDto => ({ kind: 'file', path: run.paths.input(name) });
  const status = throughInterface
    ? await run.handle().startCompare(side(a), side(b), OPTIONS)
    : await commands.compareStart(side(a), side(b), OPTIONS);
  if (!status) throw 'сравнение не запустилось';
  const started = performance.now();
  for (;;) {
    const { stage } = await commands.compareStatus(status.id);
    if (stage.stage === 'done') break;
    if (stage.stage === 'failed') throw stage.error;
    if (performance.now() - started > COMPARE_LIMIT_MS) throw 'не закончилось за 20 мин';
    await sleep(COMPARE_POLL_MS);
  }
  return { id: status.id, result: await commands.compareResult(status.id) };
}

async function closedComparison(run: SelftestRun, a: string, b: string): Promise<CompareResult> {
  const { id, result } = await runComparison(run, a, b, false);
  await commands.compareClose(id).catch(() => undefined);
  return result;
}

export async function comparisonSteps(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'сравнение: PDF ↔ PDF с 10 правками', async () => {
    const result = await closedComparison(run, 'sravnenie-a.pdf', 'sravnenie-b.pdf');
    const count = countKnownEdits(result.changes, TEN_EDITS);
    if (count.found < TEN_EDITS.length || count.extra > 0) throw count.text;
    return `${count.text}, сходство ${similarityText(result.summary.similarity)} %`;
  });
  await runStep(run.steps, 'сравнение: PDF ↔ Word с 3 правками', async () => {
    const { result } = await runComparison(run, 'demo-dogovor.pdf', 'demo-dogovor-pravki.docx', true);
    await sleep(1000);
    await snapshot('05-sravnenie');
    const count = countKnownEdits(result.changes, WORD_EDITS);
    if (count.found < WORD_EDITS.length || count.extra > 0) throw count.text;
    return count.text;
  });
  await runStep(run.steps, 'сравнение: скан ↔ электронный оригинал', async () => {
    const { summary: s, changes } = await closedComparison(run, 'demo-dogovor.pdf', 'demo-dogovor-skan.pdf');
    const text =
      `сходство ${similarityText(s.similarity)} %, изменений ${changes.length} ` +
      `(мелких ${s.minor}, сомнительных распознаваний ${s.doubtful}) на ${s.tokensA} слов`;
    if (s.similarity < SCAN_SIMILARITY) throw text;
    return text;
  });
}
