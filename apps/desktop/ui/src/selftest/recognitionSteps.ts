/** The self-test's steps of recognition: the scan, a search over it, the owner's scans, various files. */
import { commands, errorText, listenEvent, longestRecognizedWord, waitForRecognition } from '../commands';
import type { SelftestRun } from './context';
import { openChecked, openInput } from './inputs';
import { listOf } from './settings';
import { residentMb, runStep, snapshot } from './steps';

/** How long one document's recognition may take. */
const RECOGNITION_LIMIT_MS = 30 * 60 * 1000;

const memoryAfter = (mb: number | null) => (mb === null ? '' : `, память после закрытия ${mb} МБ`);

/** The scan recognised whole, then searched for its longest recognised word. */
export async function scanSteps(run: SelftestRun): Promise<void> {
  let finished = false;
  const stop = listenEvent('ocr-progress', (payload) => {
    if (payload.finished) finished = true;
  });
  try {
    await runStep(run.steps, 'распознавание скана целиком', async () => {
      finished = false;
      await openInput(run, 'skan.pdf');
      const view = await waitForRecognition(RECOGNITION_LIMIT_MS);
      await snapshot('03-skan');
      if (view.ocr.pagesDone.length === 0) throw 'в «skan.pdf» не распознано ни одной страницы';
      return `страниц ${view.ocr.pagesDone.length}${finished ? '' : ' (без события завершения)'}`;
    });
    await runStep(run.steps, 'поиск по распознанному', async () => {
      const word = await longestRecognizedWord(0);
      if (word === null) throw 'на первой странице не распознано ни одного слова из 5+ букв';
      const found = await commands.search(word);
      if (found.hits.length === 0) throw `«${word}» не находится`;
      return `«${word}»: ${found.hits.length}`;
    });
  } finally {
    stop();
  }
}

/** The number of words of every page of the active document. */
async function wordCount(pageCount: number): Promise<number> {
  let words = 0;
  for (let page = 0; page < pageCount; page += 1) words += (await commands.pageText(page)).length;
  return words;
}

/** Each of the owner's scans opened, recognised, counted and closed again. */
export async function ownerScansStep(run: SelftestRun): Promise<void> {
  const files = listOf(run.settings.vladelca);
  if (files.length === 0) return;
  await runStep(run.steps, `сканы владельца: распознавание (${files.length})`, async () => {
    const records: string[] = [];
    let bad = 0;
    for (const [i, file] of files.entries()) {
      const k = i + 1;
      const started = performance.now();
      try {
        await openChecked(run, run.paths.listed(file));
        const view = await waitForRecognition(RECOGNITION_LIMIT_MS);
        const words = await wordCount(view.pageCount);
        if (view.ocr.pagesToRecognize.length > 0 && words === 0) bad += 1;
        await commands.close(view.id).catch(() => undefined);
        const mb = await residentMb();
        const seconds = Math.round((performance.now() - started) / 1000);
        records.push(
          `№${k}: стр. ${view.pageCount}, распознано ${view.ocr.pagesDone.length}, слов ${words}, ${seconds} с${memoryAfter(mb)}`,
        );
      } catch (failure) {
        bad += 1;
        records.push(`№${k}: ${errorText(failure)}`);
      }
    }
    if (bad > 0) throw `с ошибкой или без слов: ${bad}; ${records.join('; ')}`;
    return records.join('; ');
  });
}

/** Each of the various files opened directly, its first page drawn, and closed again. */
export async function variousFilesStep(run: SelftestRun): Promise<void> {
  const files = listOf(run.settings.raznye);
  if (files.length === 0) return;
  await runStep(run.steps, `разные файлы: открытие (${files.length})`, async () => {
    const before = await residentMb();
    let peak = before;
    let opened = 0;
    let pages = 0;
    let longest = 0;
    const failures: string[] = [];
    for (const [i, file] of files.entries()) {
      const started = performance.now();
      try {
        const view = await commands.openDocument(run.paths.listed(file));
        opened += 1;
        pages += view.pageCount;
        await commands.pageRender(0);
        longest = Math.max(longest, performance.now() - started);
        await commands.close(view.id).catch(() => undefined);
        const mb = await residentMb();
        if (mb !== null) peak = Math.max(peak ?? mb, mb);
      } catch (failure) {
        failures.push(`№${i + 1}: ${errorText(failure)}`);
      }
    }
    const memory = before === null ? '' : `, память до ${before} МБ, пик после закрытия ${peak} МБ`;
    const summary = `открыто ${opened} из ${files.length}, страниц ${pages}, самое долгое ${Math.round(longest)} мс${memory}`;
    if (failures.length > 0) throw `${summary}; не открылись: ${failures.join('; ')}`;
    return summary;
  });
}

