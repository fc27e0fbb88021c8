/** Saving, export, printing, passwords, undo, merging and splitting, keys, drops and progress events. */
import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { dialogTitle, errorNotices, notices, pageSlots, settle, startRoot } from '../../tests/unit/root';
import { createApplication } from '../app/application';
import { createStores } from '../state';

afterEach(() => {
  vi.useRealTimers();
});

const modified = { modified: true };

async function withDocument(path = '/d/договор.pdf', pageCount = 3) {
  const root = await startRoot({ [path]: { pageCount } });
  await root.open(path);
  return root;
}

describe('saving', () => {
  it('does nothing for a document without changes, and saves a changed one under its name', async () => {
    const root = await withDocument();
    await root.menu('save');
    expect(root.backend.callsOf('save')).toEqual([]);
    root.backend.handle('refresh', (_, b) => b.updateActive((v) => ({ ...v, ...modified })));
    act(() => root.backend.emit('ocr-progress', { generation: 1, page: 0, done: 1, total: 1, finished: false, error: null }));
    await settle();
    await root.menu('save');
    expect(root.backend.callsOf('save')).toEqual([{ replace: null }]);
    expect(notices()).toEqual(['Сохранено: договор.pdf']);
  });

  it.each([
    ['a picture opened as a document', '/d/скан.tiff', { modified: true, needsSaveAs: true }, 'save', 'скан.pdf'],
    ['save-as of a file whose only dot is its first character', '/d/.pdf', {}, 'save-as', '.pdf-исправленный.pdf'],
    ['save-as of a name without a dot', '/d/договор', {}, 'save-as', 'договор-исправленный.pdf'],
  ])('%s suggests %s', async (_, path, fields, item, suggested) => {
    const root = await withDocument(path);
    root.backend.updateActive((v) => ({ ...v, ...fields }));
    root.backend.handle('refresh', (__, b) => b.activeView);
    act(() => root.backend.emit('enhance-progress', {}));
    await settle();
    root.backend.saveAnswers.push('/d/новый.pdf');
    await root.menu(item);
    expect(root.backend.dialogCalls.at(-1)).toEqual({
      kind: 'save',
      options: { title: 'Сохранить как…', defaultPath: suggested, filters: [{ name: 'Документы PDF', extensions: ['pdf'] }] },
    });
    expect(root.backend.callsOf('save_as')).toEqual([{ path: '/d/новый.pdf', replace: null }]);
    expect(root.backend.callsOf('save')).toEqual([]);
    expect(notices()).toEqual(['Сохранено: /d/новый.pdf']);
  });

  it('offers «Сохранить как…» for a read-only file', async () => {
    const root = await withDocument();
    root.backend.updateActive((v) => ({ ...v, ...modified }));
    root.backend.handle('refresh', (_, b) => b.activeView);
    act(() => root.backend.emit('enhance-progress', {}));
    await settle();
    root.backend.handle('save', () => {
      throw 'Файл только для чтения: «договор.pdf»';
    });
    root.backend.handle('save_as', (_, b) => b.activeView);
    root.backend.confirmAnswers.push(true);
    root.backend.saveAnswers.push('/d/копия.pdf');
    await root.menu('save');
    expect(root.backend.dialogCalls.find((c) => c.kind === 'confirm')?.options).toMatchObject({
      message: 'Файл только для чтения: «договор.pdf». Сохранить документ под другим именем?',
      okLabel: 'Сохранить как…',
    });
    expect(root.backend.callsOf('save_as')).toEqual([{ path: '/d/копия.pdf', replace: null }]);
    expect(errorNotices()).toEqual([]);
    expect(notices()).toEqual(['Сохранено: /d/копия.pdf']);
  });

  it.each([
    ['«Заменить» saves again over the changed file', true, [{ replace: null }, { replace: true }], []],
    ['«Сохранить как…» saves under another name', false, [{ replace: null }], [{ path: '/d/копия.pdf', replace: null }]],
  ])('for a file changed by another program, %s', async (_, replace, saves, savesAs) => {
    const root = await withDocument();
    root.backend.updateActive((v) => ({ ...v, ...modified }));
    root.backend.handle('refresh', (__, b) => b.activeView);
    act(() => root.backend.emit('enhance-progress', {}));
    await settle();
    root.backend.handle('save', (args, b) => {
      if (args.replace !== true) throw 'Файл «договор.pdf» изменён другой программой после открытия';
      return b.activeView;
    });
    root.backend.handle('save_as', (__, b) => b.activeView);
    root.backend.confirmAnswers.push(replace);
    root.backend.saveAnswers.push('/d/копия.pdf');
    await root.menu('save');
    expect(root.backend.dialogCalls.find((c) => c.kind === 'confirm')?.options).toMatchObject({
      okLabel: 'Заменить',
      cancelLabel: 'Сохранить как…',
    });
    expect(root.backend.callsOf('save')).toEqual(saves);
    expect(root.backend.callsOf('save_as')).toEqual(savesAs);
    expect(errorNotices()).toEqual([]);
  });

  it('asks before replacing a file another program created after the name was chosen', async () => {
    const root = await withDocument();
    root.backend.handle('save_as', (args, b) => {
      if (args.replace !== true) throw 'Файл «новый.pdf» создан другой программой после выбора имени';
      return b.activeView;
    });
    root.backend.saveAnswers.push('/d/новый.pdf');
    root.backend.confirmAnswers.push(true);
    await root.menu('save-as');
    expect(root.backend.dialogCalls.find((c) => c.kind === 'confirm')?.options).toMatchObject({
      message: 'Файл «новый.pdf» создан другой программой после выбора имени. Заменить его своей версией?',
      okLabel: 'Заменить',
    });
    expect(root.backend.callsOf('save_as')).toEqual([
      { path: '/d/новый.pdf', replace: null },
      { path: '/d/новый.pdf', replace: true },
    ]);
    expect(errorNotices()).toEqual([]);
    expect(notices()).toEqual(['Сохранено: /d/новый.pdf']);
  });

  it('exports Markdown to the chosen path and reports what the program wrote', async () => {
    const root = await withDocument();
    root.backend.handle('export_markdown', (args) => args.path);
    root.backend.saveAnswers.push('/d/договор.md');
    await root.menu('export-md');
    expect(root.backend.dialogCalls.at(-1)?.options).toMatchObject({ title: 'Экспорт в Markdown', defaultPath: 'договор.md' });
    expect(notices()).toEqual(['Markdown записан: /d/договор.md']);
  });
});

describe('printing', () => {
  it.each([
    [999, 1],
    [1000, 2],
  ])('two requests %i ms apart print %i times', async (gap, times) => {
    vi.useFakeTimers();
    const root = await withDocument();
    root.backend.handle('print_document', () => null);
    await root.menu('print');
    await settle(gap);
    await root.menu('print');
    expect(root.backend.callsOf('print_document')).toHaveLength(times);
  });

  it('prints nothing without a document and shows a refusal of the program', async () => {
    const root = await startRoot({ '/a.pdf': { pageCount: 1 } });
    await root.menu('print');
    expect(root.backend.callsOf('print_document')).toEqual([]);
    await root.open('/a.pdf');
    await root.menu('print');
    expect(errorNotices()).toEqual(['Command print_document not found']);
  });
});

describe('passwords', () => {
  it('sets a password as typed once both fields agree', async () => {
    const root = await withDocument();
    root.backend.handle('protect_document', (_, b) => b.updateActive((v) => ({ ...v, modified: true, protected: true })));
    await root.menu('protect');
    expect(dialogTitle()).toBe('Пароль на открытие');
    const [first, second] = [screen.getByPlaceholderText('Пароль'), screen.getByPlaceholderText('Ещё раз')];
    const button = screen.getByRole('button', { name: 'Поставить пароль' }) as HTMLButtonElement;
    fireEvent.change(first, { target: { value: ' тайна ' } });
    expect([button.disabled, screen.queryByText('Пароли не совпадают')]).toEqual([true, null]);
    fireEvent.change(second, { target: { value: 'тайна' } });
    expect(button.disabled).toBe(true);
    expect(screen.getByText('Пароли не совпадают')).toBeTruthy();
    fireEvent.change(second, { target: { value: ' тайна ' } });
    fireEvent.click(button);
    await settle();
    expect(dialogTitle()).toBeNull();
    expect(root.backend.callsOf('protect_document')).toEqual([{ password: ' тайна ', ownerPassword: null }]);
    expect(notices()).toEqual(['Пароль поставится при сохранении — Ctrl+S']);

    root.backend.handle('unprotect_document', (_, b) => b.updateActive((v) => ({ ...v, protected: false })));
    await root.menu('unprotect');
    expect(notices()).toEqual(['Пароль будет снят при сохранении — Ctrl+S']);
  });

  it('asks for the owner password of a restricted file, again after a wrong one', async () => {
    const root = await withDocument();
    root.backend.handle('protect_document', (args, b) => {
      if (args.ownerPassword === null) throw 'Чтобы сменить пароль, введите пароль владельца';
      if (args.ownerPassword !== 'владелец') throw 'Неверный пароль владельца';
      return b.updateActive((v) => ({ ...v, modified: true, protected: true }));
    });
    await root.menu('protect');
    fireEvent.change(screen.getByPlaceholderText('Пароль'), { target: { value: 'новый' } });
    fireEvent.change(screen.getByPlaceholderText('Ещё раз'), { target: { value: 'новый' } });
    fireEvent.click(screen.getByRole('button', { name: 'Поставить пароль' }));
    await settle();
    expect(dialogTitle()).toBe('Пароль владельца');
    expect(errorNotices()).toEqual([]);
    for (const owner of ['не тот', 'владелец']) {
      fireEvent.change(screen.getByPlaceholderText('Пароль владельца'), { target: { value: owner } });
      fireEvent.click(screen.getByRole('button', { name: 'Продолжить' }));
      await settle();
    }
    expect(dialogTitle()).toBeNull();
    expect(root.backend.callsOf('protect_document')).toEqual([
      { password: 'новый', ownerPassword: null },
      { password: 'новый', ownerPassword: 'не тот' },
      { password: 'новый', ownerPassword: 'владелец' },
    ]);
    expect(notices()).toEqual(['Пароль поставится при сохранении — Ctrl+S']);

    root.backend.handle('unprotect_document', (args, b) => {
      if (args.ownerPassword === null) throw 'Чтобы снять защиту, введите пароль владельца';
      return b.updateActive((v) => ({ ...v, protected: false }));
    });
    await root.menu('unprotect');
    expect(dialogTitle()).toBe('Пароль владельца');
    expect(screen.getByText(/снять защиту можно только с паролем владельца/)).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Пароль владельца'), { target: { value: 'владелец' } });
    fireEvent.click(screen.getByRole('button', { name: 'Продолжить' }));
    await settle();
    expect(root.backend.callsOf('unprotect_document')).toEqual([{ ownerPassword: null }, { ownerPassword: 'владелец' }]);
    expect(notices()).toEqual(['Пароль будет снят при сохранении — Ctrl+S']);
  });

  it('frees a restricted file without an opening password with its owner password', async () => {
    const root = await startRoot({ '/d/открытый.pdf': { pageCount: 1 }, '/d/ограниченный.pdf': { pageCount: 1, restricted: true } });
    await root.open('/d/открытый.pdf');
    await root.menu('unprotect');
    expect(notices()).toEqual(['У документа нет пароля']);
    expect(root.backend.callsOf('unprotect_document')).toEqual([]);

    root.backend.handle('unprotect_document', (args, b) => {
      if (args.ownerPassword === null) throw 'Чтобы снять защиту, введите пароль владельца';
      return b.updateActive((v) => ({ ...v, restricted: false, modified: true }));
    });
    await root.open('/d/ограниченный.pdf');
    await root.menu('unprotect');
    expect(dialogTitle()).toBe('Пароль владельца');
    expect(screen.getByText(/снять защиту можно только с паролем владельца/)).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Пароль владельца'), { target: { value: 'владелец' } });
    fireEvent.click(screen.getByRole('button', { name: 'Продолжить' }));
    await settle();
    expect(root.backend.callsOf('unprotect_document')).toEqual([{ ownerPassword: null }, { ownerPassword: 'владелец' }]);
    expect(notices()).toContain('Пароль владельца и ограничения прав будут сняты при сохранении — Ctrl+S');
  });

  it('closes on Escape, on "Отмена" and on a press on the backdrop, not on the box', async () => {
    await withDocument().then(async (root) => {
      for (const close of [
        () => fireEvent.keyDown(window, { key: 'Escape' }),
        () => fireEvent.click(screen.getByRole('button', { name: 'Отмена' })),
        () => fireEvent.mouseDown(document.querySelector('.modal-back')!),
      ]) {
        await root.menu('protect');
        fireEvent.mouseDown(screen.getByRole('dialog'));
        expect(dialogTitle()).toBe('Пароль на открытие');
        act(close);
        expect(dialogTitle()).toBeNull();
      }
    });
  });
});

describe('undo and enhancement', () => {
  it('undoes only what can be undone and reports the note', async () => {
    const root = await withDocument();
    await root.menu('undo');
    expect(root.backend.callsOf('undo')).toEqual([]);
    root.backend.handle('rotate_page', (_, b) => b.updateActive((v) => ({ ...v, canUndo: true })));
    await root.menu('rotate-cw');
    root.backend.handle('undo', (_, b) => b.updateActive((v) => ({ ...v, canUndo: false, note: 'поворот отменён' })));
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    await settle();
    expect(root.backend.callsOf('undo')).toEqual([{}]);
    expect(notices()).toEqual(['поворот отменён']);
  });

  it('takes the last action away with the edit it undoes', async () => {
    const backend = new MockBackend({ '/d/акт.pdf': { pageCount: 2 } }).install();
    const app = createApplication(createStores());
    await app.flows.documents.open('/d/акт.pdf');
    const { documents } = app.stores;
    documents.dispatch({ type: 'viewRefreshed', view: { ...documents.getState().activeView!, canUndo: true } });
    documents.dispatch({ type: 'statusReported', text: '«акт» → «акты»' });
    backend.handle('undo', (_, b) => b.updateActive((v) => ({ ...v, canUndo: false, note: null })));
    await app.flows.documents.undo();
    expect([backend.callsOf('undo'), documents.getState().lastAction]).toEqual([[{}], null]);
  });

  it('switches the enhancement on only when it is off; going back always asks the back end', async () => {
    const root = await withDocument();
    root.backend.handle('enhance_document', (_, b) => b.updateActive((v) => ({ ...v, enhance: { ...v.enhance, applied: true } })));
    root.backend.handle('restore_original', (_, b) => b.updateActive((v) => ({ ...v, enhance: { ...v.enhance, applied: false } })));
    await root.menu('restore');
    await root.menu('enhance');
    await root.menu('enhance');
    await root.menu('restore');
    expect(root.backend.calls.map((c) => c.command).filter((c) => c === 'enhance_document' || c === 'restore_original')).toEqual([
      'restore_original',
      'enhance_document',
      'restore_original',
    ]);
  });

  it('says why the scans cannot come back once a save kept the enhanced pictures', async () => {
    const root = await withDocument();
    const text = 'Исходный вид не вернуть: улучшенные картинки уже сохранены в файле';
    root.backend.handle('restore_original', () => {
      throw text;
    });
    await root.menu('restore');
    expect(notices()).toEqual([text]);
  });
});

describe('merging', () => {
  it('starts from the active document, adds an open tab and files, and merges them in the shown order', async () => {
    const root = await startRoot({ '/d/a.pdf': { pageCount: 2 }, '/d/b.pdf': { pageCount: 3 } });
    await root.open('/d/a.pdf', '/d/b.pdf');
    root.backend.handle('merge_files', () =>
      root.backend.updateActive((v) => ({ ...v, id: 7, pageCount: 9, fileName: 'Объединённый', modified: true })),
    );
    await root.menu('merge');
    expect(dialogTitle()).toBe('Объединить файлы');
    const merge = screen.getByRole('button', { name: 'Объединить' }) as HTMLButtonElement;
    expect(merge.disabled).toBe(true);

    // The first document of the run has id 0 and can be added like any other tab.
    fireEvent.change(screen.getByRole('combobox', { name: 'Добавить открытую вкладку' }), { target: { value: '0' } });
    expect(screen.queryByRole('combobox')).toBeNull();
    root.backend.openAnswers.push(['/d/скан.png']);
    fireEvent.click(screen.getByRole('button', { name: 'Добавить файлы…' }));
    await settle();
    fireEvent.click(screen.getAllByRole('button', { name: 'Выше' })[2]);
    expect([...document.querySelectorAll('.merge-name')].map((n) => n.textContent)).toEqual([
      'b.pdf — открытая вкладка',
      'скан.png',
      'a.pdf — открытая вкладка',
    ]);
    fireEvent.click(merge);
    await settle();
    expect(root.backend.callsOf('merge_files')).toEqual([
      {
        sources: [
          { kind: 'document', id: 1 },
          { kind: 'file', path: '/d/скан.png' },
          { kind: 'document', id: 0 },
        ],
        name: 'Объединённый',
      },
    ]);
    expect(dialogTitle()).toBeNull();
    expect(notices()).toEqual(['Объединено файлов: 3, страниц 9. Сохраните — Ctrl+S']);
  });
});

describe('splitting', () => {
  it('keeps the dialog open when no folder is chosen, then splits into the chosen folder', async () => {
    const root = await withDocument('/d/отчёт.v2.pdf', 20);
    root.backend.handle('split_document', () => ['/out/1.pdf', '/out/2.pdf', '/out/3.pdf']);
    await root.menu('split');
    expect(dialogTitle()).toBe('Разделить документ');
    fireEvent.change(within(screen.getByRole('dialog')).getByRole('spinbutton'), { target: { value: '7' } });
    expect(screen.getByText(/Получится файлов: 3\. В документе 20 стр\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Выбрать папку и разделить…' }));
    await settle();
    expect(dialogTitle()).toBe('Разделить документ');
    expect(root.backend.dialogCalls.at(-1)?.options).toEqual({ title: 'Папка для частей документа', directory: true, multiple: false });

    root.backend.openAnswers.push('/out');
    fireEvent.click(screen.getByRole('button', { name: 'Выбрать папку и разделить…' }));
    await settle();
    expect(dialogTitle()).toBeNull();
    expect(root.backend.callsOf('split_document')).toEqual([{ rule: { kind: 'every', size: 7 }, dir: '/out', base: 'отчёт.v2' }]);
    expect(notices()).toEqual(['Документ разделён на 3 файла в папке /out']);
  });

  it('keeps mode, size and ranges between openings and checks the ranges on focus of their field', async () => {
    const root = await withDocument('/d/a.pdf', 20);
    await root.menu('split');
    const ranges = screen.getByRole('textbox', { name: 'Диапазоны страниц' });
    fireEvent.focus(ranges);
    expect(screen.getByText('Укажите диапазоны, например: 1-3, 4-10, 11-')).toBeTruthy();
    fireEvent.change(ranges, { target: { value: '1 – 3;7' } });
    fireEvent.keyDown(window, { key: 'Escape' });
    await root.menu('split');
    expect((screen.getByRole('textbox', { name: 'Диапазоны страниц' }) as HTMLInputElement).value).toBe('1 – 3;7');
    expect(screen.getByText(/Получится файлов: 2\./)).toBeTruthy();
    fireEvent.focus(within(screen.getByRole('dialog')).getByRole('spinbutton'));
    fireEvent.change(within(screen.getByRole('dialog')).getByRole('spinbutton'), { target: { value: '' } });
    expect(screen.getByText('Хотя бы одна страница в файле')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Выбрать папку и разделить…' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('keys', () => {
  it('leaves Ctrl+Z to a field, and turns nothing with Ctrl+R without a document while keeping the page', async () => {
    const root = await startRoot({});
    const rotate = fireEvent.keyDown(document.body, { key: 'r', ctrlKey: true });
    expect(rotate).toBe(false);
    expect(root.backend.callsOf('rotate_page')).toEqual([]);
    const input = document.createElement('input');
    document.body.append(input);
    expect(fireEvent.keyDown(input, { key: 'z', ctrlKey: true })).toBe(true);
    input.remove();
  });

  it('goes from page to page with Ctrl+Down and Ctrl+Up within the document', async () => {
    const root = await withDocument('/d/a.pdf', 2);
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp']) {
      fireEvent.keyDown(document.body, { key, ctrlKey: true });
      await settle();
    }
    expect(root.backend.callsOf('set_page')).toEqual([{ page: 1 }, { page: 0 }]);
  });
});

describe('dropped files', () => {
  it('open in order when they are PDF files or pictures, one after another', async () => {
    vi.useFakeTimers();
    const root = await startRoot({ '/d/scan.TIFF': { pageCount: 1 }, '/d/a.pdf': { pageCount: 2 } });
    await settle(10);
    root.backend.delay('open_document', 50);
    act(() => root.backend.emit('shell:drag-enter', { paths: [], position: { x: 1, y: 1 } }));
    expect(document.querySelector('.center.drop-target')).toBeTruthy();
    act(() => root.backend.emit('shell:drag-drop', { paths: ['/d/scan.TIFF', '/d/notes.docx', '/d/a.pdf'], position: { x: 1, y: 1 } }));
    expect(document.querySelector('.center.drop-target')).toBeNull();
    await settle(10);
    expect(root.backend.callsOf('open_document').map((a) => a.path)).toEqual(['/d/scan.TIFF']);
    await settle(100);
    expect(root.backend.callsOf('open_document').map((a) => a.path)).toEqual(['/d/scan.TIFF', '/d/a.pdf']);
    expect(errorNotices()).toEqual([]);
  });
});

describe('recognition progress', () => {
  it('refreshes the active view keeping the page the user is on, and searches nothing without a query', async () => {
    const root = await withDocument('/d/a.pdf', 3);
    await root.menu('next-page');
    root.backend.handle('refresh', (_, b) => b.updateActive((v) => ({ ...v, page: 0, revision: v.revision + 1 })));
    const progress = (finished: boolean) =>
      act(() => root.backend.emit('ocr-progress', { generation: 1, page: 2, done: 1, total: 2, finished, error: null }));
    progress(true);
    await settle();
    expect(root.backend.callsOf('search')).toEqual([]);
    await root.menu('next-page');
    expect(root.backend.callsOf('set_page').map((a) => a.page)).toEqual([1, 2]);
    expect(pageSlots()).toBe(3);
  });
});
