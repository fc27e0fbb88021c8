import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeDocumentView, makeOcrStatus, makeWord } from '../../tests/mock/fixtures';
import { MockBackend } from '../../tests/mock/backend';
import type { OcrStatus } from './records';
import { longestRecognizedWord, waitForRecognition } from './waiting';

let backend: MockBackend;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  backend = new MockBackend().install();
});

afterEach(() => {
  vi.useRealTimers();
});

/** Answers `refresh` with the given recognition states in turn, the last one from then on. */
function recognition(...states: Array<Partial<OcrStatus>>) {
  let i = 0;
  backend.handle('refresh', () => makeDocumentView({ ocr: makeOcrStatus(states[Math.min(i++, states.length - 1)]) }));
}

describe('waitForRecognition', () => {
  it('answers the view once recognition has finished, asking every 500 ms', async () => {
    recognition(
      { pagesToRecognize: [0, 1], pagesDone: [], running: true },
      { pagesToRecognize: [0, 1], pagesDone: [0], running: true },
      { pagesToRecognize: [0, 1], pagesDone: [0, 1], running: false },
    );
    const done = waitForRecognition(10_000);
    await vi.advanceTimersByTimeAsync(1000);
    expect((await done).ocr.pagesDone).toEqual([0, 1]);
    expect(backend.callsOf('refresh')).toHaveLength(3);
  });

  it.each([
    [{ unavailable: 'модели не найдены' }, 'распознавание недоступно: модели не найдены'],
    [{ error: 'сбой страницы 2' }, 'распознавание: сбой страницы 2'],
  ])('fails when recognition cannot finish: %o', async (state, text) => {
    recognition(state);
    await expect(waitForRecognition(10_000)).rejects.toBe(text);
  });

  it('fails with the counts after the limit', async () => {
    recognition({ pagesToRecognize: [0, 1, 2], pagesDone: [0], running: true });
    const done = waitForRecognition(1500);
    const failed = expect(done).rejects.toBe('не закончилось за 2 с: 1 из 3');
    await vi.advanceTimersByTimeAsync(3000);
    await failed;
  });
});

describe('longestRecognizedWord', () => {
  it('keeps Cyrillic letters only and takes the first of the longest of five or more', async () => {
    backend.handle('page_text', () =>
      ['Счёт-фактура', 'No12345', 'ПРИВЕТ', 'ёжики!', 'Бумага1'].map((t, i) => makeWord(i, t)),
    );
    expect(await longestRecognizedWord(0)).toBe('Счётфактура');
  });

  it('answers null without a word of five letters', async () => {
    backend.handle('page_text', () => [makeWord(0, 'мама'), makeWord(1, 'Hello world')]);
    expect(await longestRecognizedWord(0)).toBeNull();
  });
});
