import type { DocumentView } from './records';
import { commands } from './table';

/** How often the recognition wait asks for the document's state. */
export const RECOGNITION_POLL_MS = 500;
/** The shortest word, in letters, that the recognised-word probe answers. */
const PROBE_WORD_MIN_LETTERS = 5;

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Waits until the active document's recognition has finished: answers its view, or fails with
 * a Russian text when recognition is unavailable, has failed, or has not finished within
 * `limitMs`. Asks for the view at once and then every 500 ms.
 */
export async function waitForRecognition(limitMs: number): Promise<DocumentView> {
  const started = performance.now();
  for (;;) {
    const view = await commands.refresh();
    const ocr = view.ocr;
    if (ocr.unavailable) throw `распознавание недоступно: ${ocr.unavailable}`;
    if (ocr.error) throw `распознавание: ${ocr.error}`;
    if (!ocr.running && ocr.pagesDone.length >= ocr.pagesToRecognize.length) return view;
    if (performance.now() - started > limitMs) {
      throw (
        `не закончилось за ${Math.round(limitMs / 1000)} с: ` +
        `${ocr.pagesDone.length} из ${ocr.pagesToRecognize.length}`
      );
    }
    await sleep(RECOGNITION_POLL_MS);
  }
}

/**
 * The longest word of at least five Cyrillic letters on a page, with every other character
 * removed from it (the first one of equal length wins), or null.
 */
export async function longestRecognizedWord(page: number): Promise<string | null> {
  const words = await commands.pageText(page);
  let best: string | null = null;
  for (const word of words) {
    const letters = word.text.replace(/[^А-Яа-яЁё]/g, '');
    if (letters.length >= PROBE_WORD_MIN_LETTERS && letters.length > (best?.length ?? 0)) {
      best = letters;
    }
  }
  return best;
}
