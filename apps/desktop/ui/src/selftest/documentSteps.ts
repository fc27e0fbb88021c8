/** The self-test's steps over digital documents: open, search, word edit, pages, export, password. */
import { commands, sleep } from '../commands';
import type { SelftestRun } from './context';
import { fileSize, openChecked, openInput } from './inputs';
import { runStep, snapshot } from './steps';

/** The password the run sets on its own output file. */
export const SELFTEST_PASSWORD = 'Samoproverka-2025';
/** What the word-edit step writes in place of a word. */
const NEW_WORD = 'Велкора';
const CYRILLIC_WORD = /^[А-Яа-яЁё]{5,}$/;

export async function startupStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'запуск', async () => {
    const { env } = run;
    const problems = [
      env.pdfium && `движок PDF: ${env.pdfium}`,
      env.ocr && `распознавание: ${env.ocr}`,
      !env.layout && 'нет модели разметки',
      env.fonts && `шрифты: ${env.fonts}`,
    ].filter((text): text is string => typeof text === 'string' && text !== '');
    if (problems.length > 0) throw problems.join('; ');
    return `версия ${env.version}, ${env.os} ${env.arch}`;
  });
}

export async function openStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'открытие цифрового документа', async () => {
    const view = await openInput(run, 'cifrovoj.pdf');
    await sleep(800);
    await snapshot('01-dokument');
    return `страниц ${view.pageCount}`;
  });
}

export async function searchStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'поиск', async () => {
    const plain = await commands.search('поставки');
    const yo = await commands.search('Березка');
    await run.handle().search('поставки');
    await sleep(500);
    await snapshot('02-poisk');
    if (plain.hits.length === 0) throw '«поставки» не найдено';
    if (yo.hits.length === 0) throw '«Березка» не нашла «Берёзка»: ё и е различаются';
    return `«поставки»: ${plain.hits.length}, «Березка» → «Берёзка»: ${yo.hits.length}`;
  });
}

export async function wordEditStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'правка слова и сохранение', async () => {
    await openInput(run, 'sravnenie-a.pdf');
    const candidates = (await commands.pageText(0)).filter((word) => CYRILLIC_WORD.test(word.text));
    let refusals = 0;
    const edited = await firstEditable(candidates, () => (refusals += 1));
    if (!edited) throw `ни одно из ${candidates.length} слов страницы не правится`;
    const saved = run.paths.output('pravka.pdf');
    await commands.saveAs(saved);
    await openChecked(run, saved);
    const words = await commands.pageText(0);
    if (!words.some((word) => word.text.includes(NEW_WORD))) throw 'после сохранения правки нет в тексте';
    return `«${edited}» → «${NEW_WORD}», сохранено и открыто заново; отказано в правке слов до него: ${refusals}`;
  });
}

/** Replaces the first word that takes the edit; answers its old text, or null when none did. */
async function firstEditable(words: ReadonlyArray<{ id: number; text: string }>, refused: () => void): Promise<string | null> {
  for (const word of words) {
    try {
      await commands.replaceWord(word.id, NEW_WORD, null, null);
      return word.text;
    } catch {
      refused();
    }
  }
  return null;
}

export async function pagesStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'страницы: поворот, пустая, удаление, отмена', async () => {
    const n = (await commands.refresh()).pageCount;
    await commands.rotatePage(0, 90);
    const inserted = (await commands.insertBlankPage(0)).pageCount;
    if (inserted !== n + 1) throw `после вставки ${inserted}, ожидалось ${n + 1}`;
    const deleted = (await commands.deletePages([1])).pageCount;
    if (deleted !== n) throw `после удаления ${deleted}, ожидалось ${n}`;
    let undone = 0;
    while (undone < 3 && (await commands.undo().then(() => true, () => false))) undone += 1;
    const count = (await commands.refresh()).pageCount;
    if (count !== n) throw `после отмены страниц ${count}, ожидалось ${n}`;
    return `страниц ${n}, отменено действий ${undone}`;
  });
}

export async function markdownStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'экспорт в Markdown', async () => {
    const target = run.paths.output('eksport.md');
    await commands.exportMarkdown(target);
    const size = await fileSize(target);
    if (size <= 0) throw 'файл пустой';
    return `${size} байт`;
  });
}

export async function passwordStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'пароль на открытие', async () => {
    const target = run.paths.output('zashchita.pdf');
    await commands.protect(SELFTEST_PASSWORD);
    await commands.saveAs(target);
    await commands.openDocument(target, SELFTEST_PASSWORD);
    return 'сохранён с паролем и открыт с ним';
  });
}
