/** The timing run over a page area laid out by hand (jsdom lays out nothing). */
import { act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { makeDocumentView, makeOcrStatus } from '../../tests/mock/fixtures';
import { describePicture, startTimingRun } from './timing';

/** A scrolling page area of the given heights holding one loaded page picture near its top. */
function pageArea(scrollHeight: number, clientHeight: number) {
  const area = document.createElement('div');
  area.className = 'page-area';
  let top = 0;
  Object.defineProperties(area, {
    clientHeight: { value: clientHeight },
    scrollHeight: { value: scrollHeight },
    scrollTop: {
      get: () => top,
      set: (value: number) => {
        top = Math.max(0, Math.min(scrollHeight - clientHeight, value));
      },
    },
  });
  area.getBoundingClientRect = () => ({ top: 0, bottom: clientHeight, width: 1000 }) as DOMRect;
  const img = document.createElement('img');
  img.className = 'page';
  img.src = 'velkora://localhost/page/0/0/1200?v=1';
  Object.defineProperties(img, { complete: { value: true }, naturalWidth: { value: 1200 }, naturalHeight: { value: 1697 } });
  img.getBoundingClientRect = () => ({ top: 10, bottom: 900, width: 800.4 }) as DOMRect;
  area.append(img);
  return area;
}

let backend: MockBackend;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date', 'performance'] });
  backend = new MockBackend().install();
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

const noteTexts = () => backend.notes.map((text) => text.replace(/\d+ мс/g, 'N мс'));

describe('the timing run', () => {
  it('notes the first page, the scrolling, the jump, the searches and the recognition, then ends', async () => {
    document.body.append(pageArea(3000, 1000));
    let readings = 0;
    backend.handle('refresh', () => {
      readings += 1;
      return makeDocumentView({ ocr: makeOcrStatus({ pagesToRecognize: [0, 1], pagesDone: [0], running: true }) });
    });
    const searched: string[] = [];
    let finished: (done: boolean) => void = () => undefined;
    const stopped = vi.fn();
    const run = startTimingRun(
      async (query) => {
        searched.push(query);
        if (query === 'договор') throw 'Файл не открыт';
        return { query, hits: [], pendingPages: [] };
      },
      (onProgress) => {
        finished = onProgress;
        return stopped;
      },
    );
    await act(async () => void (await vi.advanceTimersByTimeAsync(5000)));
    expect(noteTexts().at(-1)).toMatch(/^замер: поиск «страница» N мс$/);
    finished(false);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    expect(noteTexts().some((n) => n.startsWith('замер: распознавание закончено'))).toBe(false);
    finished(true);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    await run;
    expect(searched).toEqual(['и', 'договор', 'страница']);
    expect(noteTexts()).toEqual([
      expect.stringMatching(
        /^замер: первая страница видна через N мс от запуска окна; растр 1200×1697 на 800 точек окна при плотности 1, velkora; подвисаний нет; вызовов нет$/,
      ),
      expect.stringMatching(/^замер: листание до конца 4 шагов за N мс, последняя страница через N мс; подвисаний нет; вызовов нет$/),
      expect.stringMatching(/^замер: прыжок в начало, страница через N мс; /),
      'замер: поиск «и» N мс',
      'замер: поиск «договор» N мс',
      'замер: поиск «страница» N мс',
      expect.stringMatching(
        /^замер: распознавание закончено через N мс после поиска \(N мс от запуска окна\), листание во время него; подвисаний нет; refresh ×\d+/,
      ),
      'замер: готово',
    ]);
    expect(readings).toBeGreaterThan(1);
    expect(stopped).toHaveBeenCalled();
  });

  it('says when there is no recognition, and takes no scroll step for a short document', async () => {
    document.body.append(pageArea(800, 1000));
    backend.handle('refresh', () => makeDocumentView());
    const run = startTimingRun(async (query) => ({ query, hits: [], pendingPages: [] }), () => () => undefined);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    await run;
    expect(noteTexts()[1]).toMatch(/^замер: листание до конца 0 шагов/);
    expect(noteTexts().slice(-2)).toEqual([expect.stringMatching(/^замер: распознавания нет; /), 'замер: готово']);
  });

  it('writes one note and stops when no page shows within 60 s', async () => {
    const run = startTimingRun(async (query) => ({ query, hits: [], pendingPages: [] }), () => () => undefined);
    await act(async () => void (await vi.advanceTimersByTimeAsync(61_000)));
    await run;
    expect(backend.notes).toEqual(['замер: документ не показан за 60 с']);
  });

  it('describes a missing picture', () => {
    expect(describePicture(document.createElement('div'))).toBe('растра нет');
  });
});
