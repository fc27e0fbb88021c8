/** The pages of a finished scan, appended to the active document or opened as a new one. */
import { describe, expect, it } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { settle } from '../../tests/unit/root';
import { createApplication } from '../app/application';
import { createStores } from '../state';

async function setup(openFirst: boolean) {
  const backend = new MockBackend({ '/d/акт.pdf': { pageCount: 2 } }).install();
  backend.handle('scan_append', (args, b) =>
    b.updateActive((v) => ({ ...v, pageCount: v.pageCount + (args.paths as string[]).length, layout: v.layout + 1 })),
  );
  backend.handle('scan_open', (args, b) => ({ ...b.activeView!, id: 9, fileName: String(args.name), pageCount: 3 }));
  const app = createApplication(createStores());
  if (openFirst) await app.flows.documents.open('/d/акт.pdf');
  const notices = () => app.stores.notices.getState().items.map((n) => n.text);
  return { backend, app, notices };
}

const scanned = ['/tmp/velkora-scan-1/page-001.png', '/tmp/velkora-scan-1/page-002.png'];
const at = new Date(2025, 2, 4, 16, 5);

describe('a scan result', () => {
  it('appends the pages to the active document when asked to, and reports how many were added', async () => {
    const { backend, app, notices } = await setup(true);
    backend.confirmAnswers.push(true);
    await app.flows.assembly.scanResult(scanned, at);
    await settle();
    expect(backend.dialogCalls.at(-1)).toEqual({
      kind: 'confirm',
      options: {
        message: 'Добавить отсканированные страницы (2) в конец «акт.pdf» или открыть новым документом?',
        title: 'Сканирование',
        kind: 'info',
        okLabel: 'Добавить в конец',
        cancelLabel: 'Новый документ',
      },
    });
    expect(backend.callsOf('scan_append')).toEqual([{ paths: scanned }]);
    expect(notices()).toEqual(['Добавлено страниц: 2. Распознаю текст…']);
    expect(app.stores.documents.getState().activeView?.pageCount).toBe(4);
  });

  it.each([
    ['the other answer', true],
    ['no document', false],
  ])('with %s opens the pages as a new document named after the time', async (_, openFirst) => {
    const { backend, app, notices } = await setup(openFirst);
    backend.confirmAnswers.push(false);
    await app.flows.assembly.scanResult(scanned, at);
    expect(backend.callsOf('scan_open')).toEqual([{ paths: scanned, name: 'Скан 04.03.2025 16-05' }]);
    expect(notices()).toEqual(['Отсканировано страниц: 3. Распознаю текст…']);
    expect(backend.dialogCalls.filter((d) => d.kind === 'confirm')).toHaveLength(openFirst ? 1 : 0);
  });

  it('does nothing without pages', async () => {
    const { backend, app } = await setup(true);
    await app.flows.assembly.scanResult([], at);
    expect(backend.dialogCalls).toEqual([]);
  });
});
