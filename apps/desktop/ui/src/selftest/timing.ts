/**
 * The timing run ("--zamer"): how long the first page takes to show, scrolling to the end and
 * back, three searches and the background recognition, each written to the log as a note with
 * the call statistics since the previous one.
 */
import { commands, sendNote, sleep, takeCallSummary, type SearchResult } from '../commands';
import { hasVisiblePicture, waitUntil } from './waits';

/** The search command, for the timing run. */
export type TimingSearch = (query: string) => Promise<SearchResult>;
/** Subscribes to recognition progress with a handler of each payload's `finished`; answers the function that ends it. */
export type TimingProgress = (onProgress: (finished: boolean) => void) => () => void;

const FIRST_PAGE_LIMIT_MS = 60_000;
const PICTURE_LIMIT_MS = 30_000;
const RECOGNITION_LIMIT_MS = 30 * 60 * 1000;
const MAX_SCROLL_STEPS = 2000;
const SCROLL_PAUSE_MS = 50;
const RECOGNITION_SCROLL_PAUSE_MS = 300;
/** Recognition's state is read again only this long after the previous reading. */
const STATUS_EVERY_MS = 2000;
const SEARCHED_WORDS = ['и', 'договор', 'страница'];

const since = (start: number) => Math.round(performance.now() - start);
const waited = (ms: number | null) => (ms === null ? '—' : String(Math.round(ms)));
const note = (text: string) => sendNote(`замер: ${text}`);

/** The first page picture of the area: its raster, its width on the screen, the density and the scheme. */
export function describePicture(area: Element): string {
  const img = area.querySelector<HTMLImageElement>('img.page');
  if (!img) return 'растра нет';
  const address = img.currentSrc || img.src;
  const scheme = address.slice(0, Math.max(0, address.indexOf(':')));
  const shown = Math.round(img.getBoundingClientRect().width);
  return `растр ${img.naturalWidth}×${img.naturalHeight} на ${shown} точек окна при плотности ${window.devicePixelRatio}, ${scheme}`;
}

const atBottom = (area: HTMLElement) => area.scrollTop + area.clientHeight >= area.scrollHeight - 2;

/** Recognition still to come: the view says it runs or has pages left; a failed reading says no. */
async function recognitionPending(): Promise<boolean> {
  try {
    const { ocr } = await commands.refresh();
    if (ocr.unavailable || ocr.error) return false;
    return ocr.running || ocr.pagesDone.length < ocr.pagesToRecognize.length;
  } catch {
    return false;
  }
}

async function scrollToEnd(area: HTMLElement): Promise<void> {
  const started = performance.now();
  let steps = 0;
  while (!atBottom(area) && steps < MAX_SCROLL_STEPS) {
    area.scrollTop += area.clientHeight / 2;
    steps += 1;
    await sleep(SCROLL_PAUSE_MS);
  }
  const wait = await waitUntil(() => hasVisiblePicture(area), PICTURE_LIMIT_MS);
  note(
    `листание до конца ${steps} шагов за ${since(started)} мс, последняя страница через ${waited(wait)} мс; ` +
      takeCallSummary(),
  );
}

async function jumpToTop(area: HTMLElement): Promise<void> {
  area.scrollTop = 0;
  const wait = await waitUntil(() => hasVisiblePicture(area), PICTURE_LIMIT_MS);
  note(`прыжок в начало, страница через ${waited(wait)} мс; ${takeCallSummary()}`);
}

/** Scrolls up and down through the document while recognition runs, until it has finished. */
async function scrollWhileRecognising(area: HTMLElement, finished: () => boolean, runStart: number): Promise<void> {
  const started = performance.now();
  let direction = 1;
  let lastStatus = 0;
  while (performance.now() - started < RECOGNITION_LIMIT_MS) {
    if (atBottom(area)) direction = -1;
    if (area.scrollTop <= 0) direction = 1;
    area.scrollTop += (direction * area.clientHeight) / 3;
    await sleep(RECOGNITION_SCROLL_PAUSE_MS);
    if (finished()) break;
    if (performance.now() - lastStatus > STATUS_EVERY_MS) {
      lastStatus = performance.now();
      if (!(await recognitionPending())) break;
    }
  }
  note(
    `распознавание закончено через ${since(started)} мс после поиска (${since(runStart)} мс от запуска окна), ` +
      `листание во время него; ${takeCallSummary()}`,
  );
}

export async function startTimingRun(search: TimingSearch, progress: TimingProgress): Promise<void> {
  const runStart = performance.now();
  let finished = false;
  const stop = progress((done) => {
    if (done) finished = true;
  });
  let completed = false;
  try {
    const findArea = () => document.querySelector<HTMLElement>('.page-area');
    const shown = await waitUntil(() => {
      const found = findArea();
      return found !== null && hasVisiblePicture(found);
    }, FIRST_PAGE_LIMIT_MS);
    const area = findArea();
    if (shown === null || !area) {
      note('документ не показан за 60 с');
      return;
    }
    note(`первая страница видна через ${since(runStart)} мс от запуска окна; ${describePicture(area)}; ${takeCallSummary()}`);
    await scrollToEnd(area);
    await jumpToTop(area);
    for (const word of SEARCHED_WORDS) {
      const started = performance.now();
      await search(word).catch(() => undefined);
      note(`поиск «${word}» ${since(started)} мс`);
    }
    takeCallSummary();
    if (await recognitionPending()) await scrollWhileRecognising(area, () => finished, runStart);
    else note(`распознавания нет; ${takeCallSummary()}`);
    completed = true;
  } finally {
    stop();
  }
  if (completed) note('готово');
}
