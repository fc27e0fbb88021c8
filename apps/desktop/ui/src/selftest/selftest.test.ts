/** The self-test run through the real root against the mock back end, from the launch to the report. */
import { describe, expect, it } from 'vitest';
import type { MockBackend, MockFile } from '../../tests/mock/backend';
import { makeChange, makePlace, makeResult, makeSpan, makeStats, makeStatus } from '../../tests/mock/comparison';
import { makeOcrStatus, makeWord, makeWords } from '../../tests/mock/fixtures';
import { settle, startRoot } from '../../tests/unit/root';
import type { CompareChange, CompareResult, SelftestEnv, SourceDto } from '../commands';
import { SELFTEST_PASSWORD } from './documentSteps';
import type { SelftestStep } from './steps';

const FOLDER = '/st';
const ENV: SelftestEnv = {
  version: '0.9.2',
  os: 'linux',
  arch: 'x86_64',
  pdfium: null,
  ocr: null,
  layout: true,
  fonts: null,
  config: null,
};

const edit = (id: number, a: string | null, b: string | null): CompareChange =>
  makeChange(id, 'replace', {
    a: a === null ? null : { ...makeSpan(id, id + 1, makePlace(0, 700)), text: a },
    b: b === null ? null : { ...makeSpan(id, id + 1, makePlace(0, 700)), text: b },
  });

/** What each comparison of the run comes to, by the file name of its side B. */
const RESULTS: Record<string, CompareResult> = {
  'sravnenie-b.pdf': makeResult(
    [
      ['функций', 'фун'], ['скорость', 'рость'], ['Linux', 'Mac'], ['Linux', 'MAC'], ['Просмотр', 'Про'],
      ['+', '+F'], ['ContentReader', 'ContentRea'], ['Business', 'Businesssss'], ['Business', 'Bussss'], ['PDF', 'PDFFF'],
    ].map(([a, b], i) => edit(i, a, b)),
    { summary: makeStats({ similarity: 0.9734 }) },
  ),
  'demo-dogovor-pravki.docx': makeResult([edit(0, '10 дней', '30 дней'), edit(1, 'ООО «Ромашка»', 'ООО «Василёк»'), edit(2, 'третьих лиц', null)]),
  'demo-dogovor-skan.pdf': makeResult([makeChange(0, 'replace', { minor: 'case' })], {
    summary: makeStats({ similarity: 0.985, tokensA: 812, minor: 1, doubtful: 0 }),
  }),
};

/** Whether the search panel was shown when each snapshot was asked for, by its name. */
const searchPanelAtSnapshot = new Map<string, boolean>();

/** Answers the mock as the program does for a prepared folder; the inputs `missing` are not in it. */
function prepare(backend: MockBackend, env: SelftestEnv, missing: readonly string[] = []): void {
  const input = (name: string) => `${FOLDER}/vhod/${name}`;
  const files: Array<[string, MockFile]> = [
    ['cifrovoj.pdf', { pageCount: 2, words: { 0: makeWords('Срок поставки товара Берёзка') } }],
    ['sravnenie-a.pdf', { pageCount: 3, words: { 0: [makeWord(0, 'PDF'), makeWord(1, 'просмотр'), makeWord(2, 'функций')] } }],
    ['skan.pdf', { pageCount: 1, words: { 0: makeWords('Распознанный договор') } }],
  ];
  for (const [name, file] of files) if (!missing.includes(name)) backend.addFile(input(name), file);
  backend.handle('launch_selftest', () => FOLDER);
  backend.handle('selftest_env', () => env);
  backend.handle('selftest_rss', () => 120);
  backend.handle('selftest_snapshot', (args) => {
    searchPanelAtSnapshot.set(String(args.name), document.querySelector('input[aria-label="Найти в документе"]') !== null);
    return true;
  });
  backend.handle('selftest_file_size', () => 2048);
  backend.handle('selftest_finish', () => null);
  const pages = (delta: number) => (_: unknown, b: MockBackend) => b.updateActive((v) => ({ ...v, pageCount: v.pageCount + delta, canUndo: true }));
  backend.handle('rotate_page', pages(0));
  backend.handle('insert_blank_page', pages(1));
  backend.handle('delete_pages', pages(-1));
  backend.handle('export_markdown', (args) => args.path);
  backend.handle('protect_document', (_, b) => b.updateActive((v) => ({ ...v, protected: true })));
  // A saved file can be opened again, with the words of its first page and its password.
  backend.handle('save_as', (args, b) => {
    const path = String(args.path);
    const saved = b.updateActive((v) => ({ ...v, path, fileName: path.split('/').pop()!, modified: false }));
    b.addFile(path, { pageCount: saved.pageCount, words: { 0: saved.words }, password: saved.protected ? SELFTEST_PASSWORD : undefined });
    return saved;
  });
  backend.handle('refresh', (_, b) => {
    const view = b.activeView;
    if (!view) throw 'Файл не открыт';
    if (view.fileName !== 'skan.pdf') return view;
    return { ...view, ocr: makeOcrStatus({ pagesToRecognize: [0], pagesDone: [0], kind: 'scanned' }) };
  });
  const byId = new Map<number, string>();
  backend.handle('compare_start', (args) => {
    const b = args.b as SourceDto & { kind: 'file' };
    const id = byId.size + 1;
    byId.set(id, b.path.split('/').pop()!);
    return makeStatus(id, { stage: { stage: 'done' } });
  });
  backend.handle('compare_status', (args) => makeStatus(Number(args.id), { stage: { stage: 'done' } }));
  backend.handle('compare_result', (args) => RESULTS[byId.get(Number(args.id))!]);
  backend.handle('compare_close', () => null);
}

/** Starts the root as launched with "--samoproverka" and answers the run's report once it is handed over. */
async function runSelftest(env: SelftestEnv = ENV) {
  const root = await startRoot({}, { setup: (b) => prepare(b, env) });
  for (let i = 0; i < 200 && root.backend.callsOf('selftest_finish').length === 0; i += 1) await settle(50);
  const [finish] = root.backend.callsOf('selftest_finish');
  const report = finish && (JSON.parse(String(finish.report)) as { env: SelftestEnv; ok: boolean; steps: SelftestStep[] });
  return { root, finish, report };
}

const summary = (steps: SelftestStep[]) => steps.map((s) => [s.name, s.ok, s.detail.split('; ')[0]]);

describe('the self-test run', () => {
  it('without settings runs the steps in order, skips those that need devices or servers, and passes', async () => {
    const { root, finish, report } = await runSelftest();
    expect(summary(report.steps).filter((s) => s[1] === false)).toEqual([]);
    expect(finish.ok).toBe(true);
    expect(report.ok).toBe(true);
    expect(report.env).toEqual(ENV);
    expect(summary(report.steps)).toEqual([
      ['запуск', true, 'версия 0.9.2, linux x86_64'],
      ['открытие цифрового документа', true, 'страниц 2'],
      ['поиск', true, '«поставки»: 1, «Березка» → «Берёзка»: 1'],
      ['правка слова и сохранение', true, '«просмотр» → «Велкора», сохранено и открыто заново'],
      ['страницы: поворот, пустая, удаление, отмена', true, 'страниц 3, отменено действий 1'],
      ['экспорт в Markdown', true, '2048 байт'],
      ['пароль на открытие', true, 'сохранён с паролем и открыт с ним'],
      ['печать в файл', null, 'печать в файл без диалога здесь не проверяется'],
      ['распознавание скана целиком', true, 'страниц 1 (без события завершения)'],
      ['поиск по распознанному', true, '«Распознанный»: 1'],
      ['ИИ-ассистент', null, 'нет учебного сервера'],
      ['сканирование по сети (eSCL)', null, 'нет имитатора МФУ'],
      ['сканирование SANE', null, 'нет тестового сканера SANE'],
      ['сравнение: PDF ↔ PDF с 10 правками', true, 'найдено 10 из 10 известных правок, лишних изменений 0, сходство 97.3 %'],
      ['сравнение: PDF ↔ Word с 3 правками', true, 'найдено 3 из 3 известных правок, лишних изменений 0'],
      ['сравнение: скан ↔ электронный оригинал', true, 'сходство 98.5 %, изменений 1 (мелких 1, сомнительных распознаваний 0) на 812 слов'],
    ]);
    expect(JSON.parse(String(finish.report))).toEqual(report);
    expect(String(finish.report)).toContain('\n  "ok": true,\n');
    // Each step's record carries the memory and the calls of the step; its note only the detail.
    // The stalls and the order of the busiest calls depend on the machine's speed.
    expect(report.steps[5].detail).toMatch(/^2048 байт; память 120 МБ; подвисаний [^;]+; /);
    expect(report.steps[5].detail).toMatch(/; export_markdown ×1 /);
    expect(root.backend.notes).toContain(`самопроверка: экспорт в Markdown — да, ${report.steps[5].ms} мс: 2048 байт`);
    expect(root.backend.notes).toContain(
      `самопроверка: печать в файл — пропущено, ${report.steps[7].ms} мс: печать в файл без диалога здесь не проверяется`,
    );
    // The picture of the search step shows the search panel, the document's before it does not.
    expect([searchPanelAtSnapshot.get('01-dokument'), searchPanelAtSnapshot.get('02-poisk')]).toEqual([false, true]);
    // The word comparison stays open as a tab of the interface.
    expect(document.querySelectorAll('[role="tab"]').length).toBeGreaterThan(0);
  });

  it('with a failing step reports it and ends as failed; a finishing event of recognition is noticed', async () => {
    const env = { ...ENV, layout: false, fonts: 'папка шрифтов пуста' };
    const root = await startRoot({}, { setup: (b) => prepare(b, env) });
    root.backend.handle('export_markdown', () => {
      throw 'Не удалось записать «eksport.md»: нет места';
    });
    // The scan is still being recognised at the first reading, and its finishing event comes then.
    let readings = 0;
    root.backend.handle('refresh', (_, b) => {
      const view = b.activeView!;
      if (view.fileName !== 'skan.pdf') return view;
      readings += 1;
      if (readings === 1) b.emit('ocr-progress', { generation: 1, page: 0, done: 1, total: 1, finished: true, error: null });
      return { ...view, ocr: makeOcrStatus({ pagesToRecognize: [0], pagesDone: readings > 1 ? [0] : [], running: readings === 1 }) };
    });
    for (let i = 0; i < 200 && root.backend.callsOf('selftest_finish').length === 0; i += 1) await settle(50);
    const [finish] = root.backend.callsOf('selftest_finish');
    const report = JSON.parse(String(finish.report)) as { ok: boolean; steps: SelftestStep[] };
    expect(finish.ok).toBe(false);
    expect(report.ok).toBe(false);
    const byName = Object.fromEntries(report.steps.map((s) => [s.name, s]));
    expect(byName['запуск'].ok).toBe(false);
    expect(byName['запуск'].detail).toMatch(/^нет модели разметки; шрифты: папка шрифтов пуста; /);
    expect(byName['экспорт в Markdown'].detail).toMatch(/^Не удалось записать «eksport\.md»: нет места; /);
    expect(byName['распознавание скана целиком'].detail).toMatch(/^страниц 1; /);
  });

  // Each step over the scan would otherwise go on with the document opened before it.
  it.each([
    ['missing', (b: MockBackend) => b.handle('selftest_file_size', (args) => (String(args.path).endsWith('skan.pdf') ? 0 : 2048)),
      'нет файла «skan.pdf» или он пуст'],
    ['there but not opened', () => undefined, '«skan.pdf» не открылся'],
  ])('fails the recognition step when its scan is %s', async (_, answer, reason) => {
    const root = await startRoot({}, { setup: (b) => { prepare(b, ENV, ['skan.pdf']); answer(b); } });
    for (let i = 0; i < 200 && root.backend.callsOf('selftest_finish').length === 0; i += 1) await settle(50);
    const report = JSON.parse(String(root.backend.callsOf('selftest_finish')[0].report)) as { ok: boolean; steps: SelftestStep[] };
    const step = report.steps.find((s) => s.name === 'распознавание скана целиком')!;
    expect([step.ok, step.detail.split('; ')[0]]).toEqual([false, reason]);
    expect(report.ok).toBe(false);
  });

  it('fails the recognition step when no page of the scan was recognised', async () => {
    const root = await startRoot({}, {
      setup: (b) => {
        prepare(b, ENV);
        b.handle('refresh', (_, m) => ({ ...m.activeView!, ocr: makeOcrStatus({ pagesToRecognize: [], pagesDone: [] }) }));
      },
    });
    for (let i = 0; i < 200 && root.backend.callsOf('selftest_finish').length === 0; i += 1) await settle(50);
    const report = JSON.parse(String(root.backend.callsOf('selftest_finish')[0].report)) as { steps: SelftestStep[] };
    const step = report.steps.find((s) => s.name === 'распознавание скана целиком')!;
    expect([step.ok, step.detail.split('; ')[0]]).toEqual([false, 'в «skan.pdf» не распознано ни одной страницы']);
  });

  it('ends without a report when the environment cannot be read, and the window stays', async () => {
    const root = await startRoot({}, {
      setup: (b) => {
        prepare(b, ENV);
        b.handle('selftest_env', () => {
          throw 'внутренняя ошибка';
        });
      },
    });
    await settle(100);
    expect(root.backend.callsOf('selftest_env')).toHaveLength(1);
    expect(root.backend.callsOf('selftest_finish')).toEqual([]);
    expect(root.backend.callsOf('open_document')).toEqual([]);
  });
});

describe('the steps that settings switch on', () => {
  it('print to a file that shows up after a while, scan from both scanners, and fail the assistant honestly', async () => {
    const config = { print: true, escl: '127.0.0.1:9100', sane: true, ai: 'http://127.0.0.1:9200/v1', vladelca: [], raznye: ['raznoe/a.pdf'] };
    const root = await startRoot({}, {
      setup: (b) => {
        prepare(b, { ...ENV, config });
        b.addFile(`${FOLDER}/raznoe/a.pdf`, { pageCount: 5 });
        let sizes = 0;
        b.handle('selftest_print_file', () => null);
        b.handle('selftest_file_size', (args) => (String(args.path).endsWith('pechat.pdf') && ++sizes < 3 ? 0 : 4096));
        b.handle('scan_add_address', () => ({ id: 'escl:http://127.0.0.1:9100/eSCL', name: 'Имитатор МФУ', via: 'известный', sources: [] }));
        b.handle('scan_devices', () => ({
          devices: [
            { id: 'escl:http://127.0.0.1:9100/eSCL', name: 'Имитатор МФУ', via: 'известный', sources: [] },
            {
              id: 'sane:test:0',
              name: 'Noname frontend-tester',
              via: 'принтер системы',
              sources: [
                { id: 'Automatic Document Feeder', label: 'ADF', feeder: true, modes: [], resolutions: [] },
                { id: 'Flatbed', label: 'Flatbed', feeder: false, modes: [{ id: 'Color', label: 'Color' }, { id: 'Gray', label: 'Gray' }], resolutions: [75, 100, 300] },
              ],
            },
          ],
          note: null,
        }));
        b.handle('scan_run', () => ({ dir: '/tmp/velkora-scan-1', pages: [{ path: '/tmp/velkora-scan-1/page-001.png', thumb: '' }] }));
        b.handle('scan_open', (_, backend) => backend.updateActive((v) => ({ ...v, pageCount: 1 })));
        b.handle('scan_discard', () => null);
        b.handle('ai_settings_get', () => ({ settings: { profiles: [], active: '', consents: [] }, hasKey: {}, forbidCustom: false, fields: [] }));
        b.handle('ai_settings_set', (args) => ({ settings: args.settings, hasKey: {}, forbidCustom: false, fields: [] }));
        b.handle('ai_consent', () => null);
      },
    });
    for (let i = 0; i < 200 && root.backend.callsOf('selftest_finish').length === 0; i += 1) await settle(50);
    const report = JSON.parse(String(root.backend.callsOf('selftest_finish')[0].report)) as { steps: SelftestStep[] };
    const byName = Object.fromEntries(report.steps.map((s) => [s.name, [s.ok, s.detail.split('; ')[0]]]));
    expect(byName['печать в файл']).toEqual([true, '4096 байт']);
    expect(byName['сканирование по сети (eSCL)']).toEqual([true, '«Имитатор МФУ»: страниц 1, распознано']);
    expect(byName['сканирование SANE']).toEqual([true, '«Noname frontend-tester»: страниц 1']);
    expect(byName['ИИ-ассистент']).toEqual([false, 'чат не открылся']);
    expect(byName['разные файлы: открытие (1)'][0]).toBe(true);
    expect(byName['разные файлы: открытие (1)'][1]).toMatch(/^открыто 1 из 1, страниц 5, самое долгое \d+ мс, память до 120 МБ, пик после закрытия 120 МБ$/);
    expect(Object.keys(byName).some((name) => name.startsWith('сканы владельца'))).toBe(false);
    expect(root.backend.callsOf('scan_run').map((c) => c.params)).toEqual([
      { device: 'escl:http://127.0.0.1:9100/eSCL', source: 'platen', mode: 'RGB24', resolution: 300 },
      { device: 'sane:test:0', source: 'Flatbed', mode: 'Gray', resolution: 75 },
    ]);
    expect(root.backend.callsOf('scan_discard')).toEqual([{ paths: ['/tmp/velkora-scan-1/page-001.png'] }]);
    // The assistant's settings are put back as they were, with no key.
    expect(root.backend.callsOf('ai_settings_set').map((c) => [(c.settings as { active: string }).active, c.keys])).toEqual([
      ['samoproverka', { samoproverka: 'samoproverka-uchebnyj-klyuch' }],
      ['', {}],
    ]);
  });
});
