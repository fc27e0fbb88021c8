import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { callCommand, sendNote } from './call';
import { errorText } from './errors';
import { callStats, takeCallSummary } from './stats';

/** A page clock that the mock's answers move forward. */
let now = 0;

function backendTaking(ms: number, answer: () => unknown = () => 'ok'): MockBackend {
  return new MockBackend()
    .handle('slow_thing', () => {
      now += ms;
      return answer();
    })
    .install();
}

beforeEach(() => {
  now = 1000;
  vi.spyOn(performance, 'now').mockImplementation(() => now);
  takeCallSummary();
});

describe('callCommand', () => {
  it.each([
    { ms: 300, noted: false },
    { ms: 301, noted: true },
  ])('a call of $ms ms writes a slow note: $noted', async ({ ms, noted }) => {
    const backend = backendTaking(ms);
    expect(await callCommand('slow_thing', { a: 1 })).toBe('ok');
    expect(backend.callsOf('slow_thing')).toEqual([{ a: 1 }]);
    expect(backend.notes).toEqual(noted ? [`медленно: slow_thing ${ms} мс`] : []);
  });

  it('passes a failure on unchanged after counting and noting it', async () => {
    const backend = backendTaking(400, () => {
      throw 'Не удалось открыть «a.pdf»: повреждён';
    });
    await expect(callCommand('slow_thing')).rejects.toBe('Не удалось открыть «a.pdf»: повреждён');
    expect(backend.callsOf('slow_thing')).toEqual([{}]);
    expect(callStats.get('slow_thing')).toEqual({ n: 1, total: 400, max: 400 });
    expect(backend.notes).toEqual(['медленно: slow_thing 400 мс']);
  });

  it('counts a slow ui_note without noting it or listing it in the summary', async () => {
    const backend = new MockBackend().install();
    backend.handle('ui_note', () => {
      now += 500;
      return null;
    });
    await callCommand('ui_note', { text: 'x' });
    expect(callStats.get('ui_note')?.n).toBe(1);
    expect(backend.callsOf('ui_note')).toHaveLength(1);
    expect(takeCallSummary()).toBe('подвисаний нет; вызовов нет');
  });

  it('fails with a Russian text outside the program window', async () => {
    await expect(callCommand('refresh')).rejects.toMatch(/^Нет связи с программой/);
  });
});

describe('sendNote', () => {
  it('is not counted and swallows failures', async () => {
    const backend = new MockBackend().install();
    backend.handle('ui_note', () => {
      throw 'нет журнала';
    });
    sendNote('привет');
    await Promise.resolve();
    expect(backend.callsOf('ui_note')).toEqual([{ text: 'привет' }]);
    expect(callStats.size).toBe(0);
  });
});

describe('errorText', () => {
  it.each([
    ['Файл не открыт', 'Файл не открыт'],
    [new Error('сбой'), 'Error: сбой'],
    [42, '42'],
    [null, 'null'],
  ])('%s → %s', (failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});
