/** Opening files, passwords, notices, closing tabs and the start-up of the root. */
import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dialogTitle, errorNotices, notices, pageSlots, settle, startRoot } from '../../tests/unit/root';

afterEach(() => {
  vi.useRealTimers();
});

const FILES = {
  '/d/старый.pdf': { pageCount: 2 },
  '/d/тайна.pdf': { pageCount: 5, password: ' сезам ' },
};

describe('opening a protected file', () => {
  it('asks for the password in the dialog, keeps the open document, and opens with the password as typed', async () => {
    const root = await startRoot(FILES);
    await root.open('/d/старый.pdf');
    expect(pageSlots()).toBe(2);

    await root.open('/d/тайна.pdf');
    expect(dialogTitle()).toBe('Документ защищён паролем');
    expect(screen.getByText('Чтобы открыть «тайна.pdf», введите пароль.')).toBeTruthy();
    expect(errorNotices()).toEqual([]);
    expect(pageSlots()).toBe(2);
    expect(root.backend.activeView?.fileName).toBe('старый.pdf');

    const field = screen.getByPlaceholderText('Пароль');
    fireEvent.change(field, { target: { value: 'сезам' } });
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Открыть' }));
    await settle();
    expect(dialogTitle()).toBe('Документ защищён паролем');
    expect(screen.getByText('Неверный пароль')).toBeTruthy();
    expect((screen.getByPlaceholderText('Пароль') as HTMLInputElement).value).toBe('');
    expect(pageSlots()).toBe(2);

    fireEvent.change(screen.getByPlaceholderText('Пароль'), { target: { value: ' сезам ' } });
    fireEvent.submit(screen.getByPlaceholderText('Пароль'));
    await settle();
    expect(dialogTitle()).toBeNull();
    expect(pageSlots()).toBe(5);
    expect(root.backend.callsOf('open_document').map((a) => a.password)).toEqual([null, null, 'сезам', ' сезам ']);
    expect(errorNotices()).toEqual([]);
  });

  it('keeps the open button disabled without a password and while busy', async () => {
    const root = await startRoot(FILES);
    await root.open('/d/тайна.pdf');
    const button = within(screen.getByRole('dialog')).getByRole('button', { name: 'Открыть' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    root.backend.delay('open_document', 1000);
    fireEvent.change(screen.getByPlaceholderText('Пароль'), { target: { value: 'x' } });
    expect(button.disabled).toBe(false);
    fireEvent.click(button);
    await settle();
    expect(button.disabled).toBe(true);
  });

  it('keeps the question for one file while another one opens', async () => {
    const root = await startRoot(FILES);
    root.backend.openAnswers.push(['/d/тайна.pdf', '/d/старый.pdf']);
    await root.menu('open');
    await settle();
    expect(dialogTitle()).toBe('Документ защищён паролем');
    expect(pageSlots()).toBe(2);
  });

  // A failure whose text only contains a code, as a file named after it, is no password question.
  it.each(['/d/нет.pdf', '/d/PASSWORD_REQUIRED.pdf', '/d/WRONG_PASSWORD.pdf'])(
    'shows any other failure unchanged as an error notice (%s)',
    async (path) => {
      const root = await startRoot(FILES);
      await root.open(path);
      expect(errorNotices()).toEqual([`Не удалось прочитать файл: нет такого файла: ${path}`]);
      expect(dialogTitle()).toBeNull();
    },
  );

  it('opens the chosen files one after another', async () => {
    vi.useFakeTimers();
    const root = await startRoot({ '/a.pdf': { pageCount: 1 }, '/b.pdf': { pageCount: 1 } });
    root.backend.delay('open_document', 100);
    await root.open('/a.pdf', '/b.pdf');
    expect(root.backend.callsOf('open_document').map((a) => a.path)).toEqual(['/a.pdf']);
    await settle(100);
    expect(root.backend.callsOf('open_document').map((a) => a.path)).toEqual(['/a.pdf', '/b.pdf']);
    expect(root.backend.dialogCalls[0].options).toMatchObject({ title: 'Открыть', multiple: true, directory: false });
  });
});

describe('notices', () => {
  it('lets information go after 2.5 s and keeps errors until closed', async () => {
    vi.useFakeTimers();
    const root = await startRoot({});
    await root.menu('unprotect');
    expect(notices()).toEqual(['У документа нет пароля']);
    await settle(2400);
    expect(notices()).toEqual(['У документа нет пароля']);
    await settle(100);
    expect(notices()).toEqual([]);

    await root.open('/d/нет.pdf');
    await root.menu('unprotect');
    await settle(3000);
    expect(errorNotices()).toHaveLength(1);
    expect(notices()).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    expect(notices()).toEqual([]);
    expect(root.backend.callsOf('unprotect_document')).toEqual([]);
  });
});

describe('closing a tab', () => {
  it('asks before closing a modified document and leaves everything when the answer is no', async () => {
    const root = await startRoot({ '/d/договор.pdf': { pageCount: 3 } });
    await root.open('/d/договор.pdf');
    root.backend.handle('rotate_page', (_, b) => b.updateActive((v) => ({ ...v, modified: true, note: 'страница 1 повёрнута на 90°' })));
    await root.menu('rotate-cw');
    expect(root.backend.callsOf('rotate_page')).toEqual([{ page: 0, delta: 90 }]);

    root.backend.confirmAnswers.push(false);
    await root.menu('close');
    expect(root.backend.dialogCalls.at(-1)).toEqual({
      kind: 'confirm',
      options: {
        message: 'В «договор.pdf» есть несохранённые правки. Закрыть без сохранения?',
        title: 'Закрыть документ',
        kind: 'warning',
        okLabel: 'Закрыть',
        cancelLabel: 'Отмена',
      },
    });
    expect(root.backend.callsOf('close_document')).toEqual([]);
    expect(pageSlots()).toBe(3);

    root.backend.confirmAnswers.push(true);
    await root.menu('close');
    expect(root.backend.callsOf('close_document')).toEqual([{ id: 0 }]);
    expect(pageSlots()).toBe(0);
    expect(screen.getByText('Откройте PDF или картинку или перетащите файл сюда')).toBeTruthy();
  });
});

describe('start-up', () => {
  it('under the double mount of strict mode does the launch work once and subscribes once', async () => {
    const root = await startRoot(
      { '/d/запуск.pdf': { pageCount: 4 } },
      { strict: true, setup: (b) => b.handle('launch_path', () => '/d/запуск.pdf') },
    );
    await settle();
    for (const command of ['launch_path', 'launch_probe', 'launch_selftest', 'launch_compare', 'build_info', 'restore_paths_take', 'font_catalog']) {
      expect(root.backend.callsOf(command), command).toHaveLength(1);
    }
    expect(root.backend.callsOf('open_document')).toEqual([{ path: '/d/запуск.pdf', password: null }]);
    expect(root.backend.listeners('menu')).toBe(1);
    expect(root.backend.listeners('ocr-progress')).toBe(1);
    expect(pageSlots()).toBe(4);
    root.unmount();
    expect(root.backend.listeners('menu')).toBe(0);
  });

  it('with the launch questions asked before the mount, asks each once and opens the launch file, also under strict mode', async () => {
    const root = await startRoot(
      { '/d/запуск.pdf': { pageCount: 4 } },
      { strict: true, launchAsked: true, setup: (b) => b.handle('launch_path', () => '/d/запуск.pdf') },
    );
    await settle();
    expect(root.backend.callsOf('launch_after_crash')).toHaveLength(1);
    expect(root.backend.callsOf('launch_path')).toHaveLength(1);
    expect(root.backend.callsOf('open_document')).toEqual([{ path: '/d/запуск.pdf', password: null }]);
    expect(pageSlots()).toBe(4);
  });

  it('with the launch questions asked before the mount, restores after a crash without opening the launch file, and shows a failed question as an error', async () => {
    const restored = await startRoot(
      { '/d/a.pdf': { pageCount: 2 } },
      {
        launchAsked: true,
        setup: (b) => {
          b.handle('launch_after_crash', () => true);
          b.handle('launch_path', () => '/d/a.pdf');
          void b.invoke('open_document', { path: '/d/a.pdf', password: null });
        },
      },
    );
    await settle();
    expect(restored.backend.callsOf('open_document')).toHaveLength(1);
    expect(pageSlots()).toBe(2);
    expect(notices()).toEqual(['Окно интерфейса перезапущено после сбоя; несохранённые правки на месте']);
    restored.unmount();

    await startRoot({}, { launchAsked: true, setup: (b) => b.handle('launch_path', () => '/d/пропал.pdf') });
    await settle();
    expect(errorNotices()).toEqual(['Не удалось прочитать файл: нет такого файла: /d/пропал.pdf']);
  });

  it('opens the paths kept over an update restart without waiting for one another', async () => {
    vi.useFakeTimers();
    const root = await startRoot(
      { '/a.pdf': { pageCount: 1 }, '/b.pdf': { pageCount: 1 } },
      {
        setup: (b) => {
          b.handle('restore_paths_take', () => ['/a.pdf', '/b.pdf']);
          b.delay('open_document', 100);
        },
      },
    );
    expect(root.backend.callsOf('open_document').map((a) => a.path)).toEqual(['/a.pdf', '/b.pdf']);
  });

  it('after the web process ended, brings the documents back from the back end with their changes instead of the launch work', async () => {
    const root = await startRoot(
      { '/d/a.pdf': { pageCount: 1 }, '/d/правки.pdf': { pageCount: 3 } },
      {
        setup: (b) => {
          b.handle('launch_after_crash', () => true);
          b.handle('launch_path', () => '/d/a.pdf');
          void b.invoke('open_document', { path: '/d/a.pdf', password: null });
          void b.invoke('open_document', { path: '/d/правки.pdf', password: null });
          b.updateActive((v) => ({ ...v, modified: true }));
        },
      },
    );
    await settle();
    expect(root.backend.callsOf('launch_path')).toEqual([]);
    expect(root.backend.callsOf('open_document')).toHaveLength(2);
    expect(pageSlots()).toBe(3);
    expect([...document.querySelectorAll('.doctab .name')].map((t) => t.textContent)).toEqual(['a.pdf', 'правки.pdf']);
    expect(screen.getByRole('button', { name: 'Сохранить' }).hasAttribute('disabled')).toBe(false);
    expect(notices()).toEqual(['Окно интерфейса перезапущено после сбоя; несохранённые правки на месте']);
  });

  it('shows a failure of the launch path as an error', async () => {
    await startRoot({}, { setup: (b) => b.handle('launch_path', () => '/d/пропал.pdf') });
    await settle();
    expect(errorNotices()).toEqual(['Не удалось прочитать файл: нет такого файла: /d/пропал.pdf']);
  });

  it('handles the menu with the state of the latest render', async () => {
    const root = await startRoot({ '/d/a.pdf': { pageCount: 1 } });
    await root.open('/d/a.pdf');
    root.backend.updateActive((v) => ({ ...v, modified: true }));
    root.backend.handle('refresh', (_, b) => b.activeView);
    act(() => root.backend.emit('enhance-progress', {}));
    await settle();
    await root.menu('save');
    expect(root.backend.callsOf('save')).toEqual([{ replace: null }]);
    expect(notices()).toEqual(['Сохранено: a.pdf']);
  });
});
