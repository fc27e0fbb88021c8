/** The comparison flows over the mock back end: start, progress, result, question, swap, report. */
import { afterEach, describe, expect, it } from 'vitest';
import { listenEvent, type CompareStats } from '../commands';
import { MockBackend, type MockComparison } from '../../tests/mock/backend';
import { makeChange, makeResult, makeStats, makeStatus, makeText } from '../../tests/mock/comparison';
import { settle } from '../../tests/unit/root';
import { createApplication } from '../app/application';
import { createStores } from '../state';

const FILES = {
  '/d/v1.pdf': { pageCount: 2 },
  '/d/v2.pdf': { pageCount: 3 },
  '/d/big1.pdf': { pageCount: 150 },
  '/d/big2.pdf': { pageCount: 151 },
  '/d/big3.pdf': { pageCount: 150 },
  '/d/v1.txt': { pageCount: 0 },
  '/d/v2.docx': { pageCount: 0 },
};
const file = (path: string) => ({ kind: 'file' as const, path });
const NO_OPTIONS = { ignoreCase: false, ignorePunct: false };

let stopListening = () => undefined as void;
afterEach(() => stopListening());

function setup(comparison: Partial<MockComparison> = {}) {
  const backend = new MockBackend(FILES).install();
  backend.comparison = {
    result: makeResult([makeChange(0, 'insert'), makeChange(1, 'delete')]),
    texts: { a: makeText(['было']), b: makeText(['стало']) },
    ...comparison,
  };
  const app = createApplication(createStores());
  stopListening = listenEvent('compare-progress', app.flows.comparisons.progressed);
  const state = () => app.stores.comparisons.getState();
  const notices = () => app.stores.notices.getState().items.map((n) => [n.kind, n.text]);
  const confirms = () => backend.dialogCalls.filter((d) => d.kind === 'confirm');
  return { backend, app, state, notices, confirms, flows: app.flows.comparisons };
}

describe('starting a comparison', () => {
  it.each([
    ['150 and 151 pages give the notice', '/d/big1.pdf', '/d/big2.pdf', true],
    ['150 and 150 pages do not', '/d/big1.pdf', '/d/big3.pdf', false],
  ])('%s', async (_name, a, b, notice) => {
    const { flows, notices, state, backend } = setup();
    const job = await flows.start(file(a), file(b), NO_OPTIONS);
    expect(job?.a.pageCount).toBe(150);
    expect(notices()).toEqual(notice ? [['info', 'Большие документы: сравнение может занять несколько минут']] : []);
    expect(state().shownId).toBe(job?.id);
    await settle();
    // Both sides have pages: their sizes are loaded, each by its own document.
    expect(backend.callsOf('page_sizes_of').map((c) => c.id)).toEqual([job?.a.docId, job?.b.docId]);
    expect(state().tabs[0].sizes.b).toHaveLength(b === '/d/big2.pdf' ? 151 : 150);
  });

  it('shows a refused start as an error notice and makes no tab', async () => {
    const { flows, notices, state } = setup();
    expect(await flows.start(file('/d/v1.pdf'), file('/d/v1.pdf'), NO_OPTIONS)).toBeNull();
    expect(notices()).toEqual([['error', 'Это один и тот же файл']]);
    expect(state().tabs).toEqual([]);
  });

  it('fetches the result, then the texts of the sides without pages, one after the other', async () => {
    const texts = { a: makeText(['было']), b: makeText(['стало']) };
    const { flows, backend, state } = setup({ texts });
    const pdfAndText = await flows.start(file('/d/v1.pdf'), file('/d/v2.docx'), NO_OPTIONS);
    backend.finishComparison(pdfAndText!.id);
    await settle();
    const order = backend.calls.map((c) => c.command).filter((c) => c === 'compare_result' || c === 'compare_text');
    expect(order).toEqual(['compare_result', 'compare_text']);
    expect(backend.callsOf('compare_text')).toEqual([{ id: pdfAndText!.id, side: 'b' }]);
    expect(state().tabs[0].texts).toEqual({ a: null, b: texts.b });
    expect(state().tabs[0].report).toEqual(backend.comparison!.result);
    expect(state().entries[0].toolbar).toEqual({ count: 2, index: -1, sync: true, running: false, ready: true });
  });
});

describe('the question when the documents hardly match', () => {
  const summary = (fields: Partial<CompareStats>) => makeResult([makeChange(0, 'replace')], { summary: makeStats(fields) });
  it.each([
    ['0.149 asks, and "Отмена" closes', summary({ similarity: 0.149 }), {}, false, true],
    ['0.149 asks, and "Показать" keeps it', summary({ similarity: 0.149 }), {}, true, true],
    ['0.15 does not ask', summary({ similarity: 0.15 }), {}, null, false],
    ['identical texts never ask', summary({ similarity: 0, identical: true }), {}, null, false],
    ['a side without text never asks', summary({ similarity: 0.01 }), { emptyB: true }, null, false],
  ])('%s', async (_name, result, empty, answer, asked) => {
    const { flows, backend, state, confirms } = setup({ result, ...empty });
    if (answer !== null) backend.confirmAnswers.push(answer);
    const job = await flows.start(file('/d/v1.txt'), file('/d/v2.docx'), NO_OPTIONS);
    backend.finishComparison(job!.id);
    await settle();
    expect(confirms().map((c) => c.options)).toEqual(
      asked
        ? [
            {
              message: 'Документы почти не совпадают (сходство 15 %). Показать различия всё равно?',
              title: 'Сравнение документов',
              kind: 'warning',
              okLabel: 'Показать',
              cancelLabel: 'Отмена',
            },
          ]
        : [],
    );
    const closed = answer === false;
    expect(state().tabs.length).toBe(closed ? 0 : 1);
    expect(backend.callsOf('compare_close')).toEqual(closed ? [{ id: job!.id }] : []);
  });

  it('asks one question at a time: a second comparison\'s question waits for the first answer', async () => {
    const { flows, backend, confirms } = setup({ result: summary({ similarity: 0.1 }) });
    let answerFirst: (show: boolean) => void = () => undefined;
    backend.confirm = async (message, options) => {
      backend.dialogCalls.push({ kind: 'confirm', options: { message, ...options } });
      return new Promise<boolean>((resolve) => (answerFirst = resolve));
    };
    const one = await flows.start(file('/d/v1.txt'), file('/d/v2.docx'), NO_OPTIONS);
    const two = await flows.start(file('/d/v1.pdf'), file('/d/v2.pdf'), NO_OPTIONS);
    backend.finishComparison(one!.id);
    backend.finishComparison(two!.id);
    await settle();
    expect(confirms()).toHaveLength(1);
    answerFirst(true);
    await settle();
    expect(confirms()).toHaveLength(2);
  });
});

describe('progress events', () => {
  it('"failed" gives an error notice and closes the comparison', async () => {
    const { flows, backend, state, notices } = setup();
    const job = await flows.start(file('/d/v1.pdf'), file('/d/v2.pdf'), NO_OPTIONS);
    backend.emit('compare-progress', { ...job!, stage: { stage: 'failed', error: 'Документ закрыт во время сравнения' } });
    await settle();
    expect(notices()).toEqual([['error', 'Не удалось сравнить: Документ закрыт во время сравнения']]);
    expect(state().tabs).toEqual([]);
    expect(backend.callsOf('compare_close')).toEqual([{ id: job!.id }]);
  });

  it('an event with an unknown id changes nothing', async () => {
    const { flows, backend, state } = setup();
    await flows.start(file('/d/v1.pdf'), file('/d/v2.pdf'), NO_OPTIONS);
    await settle();
    const before = state();
    backend.emit('compare-progress', makeStatus(77, { stage: { stage: 'done' } }));
    await settle();
    expect(state()).toBe(before);
    expect(backend.callsOf('compare_result')).toEqual([]);
  });

  it('a status sent before the start has answered applies once the tab is made', async () => {
    const { flows, backend, state } = setup();
    backend.delay('compare_start', 50);
    const started = flows.start(file('/d/v1.txt'), file('/d/v2.docx'), NO_OPTIONS);
    // The worker of comparison 1 is done before its start answers.
    expect(backend.callsOf('compare_start')).toHaveLength(1);
    backend.emit('compare-progress', makeStatus(1, { stage: { stage: 'extracting' } }));
    backend.emit('compare-progress', makeStatus(1, { stage: { stage: 'done' }, summary: makeStats() }));
    await started;
    await settle();
    expect(state().tabs[0].job.stage).toEqual({ stage: 'done' });
    expect(backend.callsOf('compare_result')).toEqual([{ id: 1 }]);
    expect(backend.callsOf('compare_status')).toEqual([{ id: 1 }]);
  });

  it('asks the status once after the start, and a later stage there wins', async () => {
    const { flows, backend, state } = setup();
    backend.handle('compare_status', () => makeStatus(1, { stage: { stage: 'diffing' } }));
    await flows.start(file('/d/v1.txt'), file('/d/v2.docx'), NO_OPTIONS);
    await settle();
    expect(state().tabs[0].job.stage).toEqual({ stage: 'diffing' });
  });

  it('drops a result that arrives for a comparison closed meanwhile: no tab comes back, no question', async () => {
    const result = makeResult([], { summary: makeStats({ similarity: 0.01 }) });
    const { flows, backend, state, confirms } = setup({ result });
    let answer: (value: unknown) => void = () => undefined;
    backend.handle('compare_result', () => new Promise((resolve) => (answer = resolve)));
    const job = await flows.start(file('/d/v1.txt'), file('/d/v2.docx'), NO_OPTIONS);
    backend.finishComparison(job!.id);
    await settle();
    flows.close(job!.id);
    answer(result);
    await settle();
    backend.emit('compare-progress', { ...job!, stage: { stage: 'done' } });
    await settle(40);
    expect(state().tabs).toEqual([]);
    expect(confirms()).toEqual([]);
    expect(backend.callsOf('compare_result')).toHaveLength(1);
  });
});

describe('swapping, stepping and the report', () => {
  it('a swap starts B against A with both options false, then closes the old comparison', async () => {
    const { flows, backend, state } = setup();
    const job = await flows.start(file('/d/v1.pdf'), file('/d/v2.docx'), { ignoreCase: true, ignorePunct: false });
    flows.swap(job!.id);
    await settle();
    expect(backend.callsOf('compare_start').at(-1)).toEqual({
      a: file('/d/v2.docx'),
      b: { kind: 'document', id: job!.a.docId },
      options: NO_OPTIONS,
    });
    expect(backend.callsOf('compare_close')).toEqual([{ id: job!.id }]);
    expect(state().tabs.map((t) => t.job.id)).toEqual([job!.id + 1]);
    expect(state().shownId).toBe(job!.id + 1);
  });

  it('steps through the listed changes, wrapping both ways', async () => {
    const changes = [makeChange(0, 'insert'), makeChange(1, 'replace', { ocrDoubt: true }), makeChange(2, 'delete')];
    const { flows, backend, state } = setup({ result: makeResult(changes) });
    const job = await flows.start(file('/d/v1.txt'), file('/d/v2.docx'), NO_OPTIONS);
    backend.finishComparison(job!.id);
    await settle();
    const selected = () => state().tabs[0].selected;
    const steps = [flows.prevChange, flows.prevChange, flows.nextChange, flows.nextChange].map((step) => {
      step();
      return selected();
    });
    // The doubtful change 1 is not listed, so it is skipped.
    expect(steps).toEqual([2, 0, 2, 0]);
    expect(state().tabs[0].jumpSeq).toBe(4);
  });

  it('suggests the report name from side A and reports where it was written', async () => {
    const { flows, backend, app } = setup();
    backend.addFile('/d/договор.v2.pdf', { pageCount: 1 });
    const job = await flows.start(file('/d/договор.v2.pdf'), file('/d/v2.pdf'), NO_OPTIONS);
    backend.finishComparison(job!.id);
    backend.saveAnswers.push('/out/отчёт.md');
    flows.saveReport('md');
    await settle();
    expect(backend.dialogCalls.filter((d) => d.kind === 'save').map((d) => d.options)).toEqual([
      { title: 'Отчёт о сравнении в Markdown', defaultPath: 'договор.v2 — сравнение.md', filters: [{ name: 'Markdown', extensions: ['md'] }] },
    ]);
    expect(backend.callsOf('compare_export')).toEqual([{ id: job!.id, path: '/out/отчёт.md', format: 'md' }]);
    expect(app.stores.documents.getState().lastAction).toBe('Отчёт записан: /out/отчёт.md');
  });
});
