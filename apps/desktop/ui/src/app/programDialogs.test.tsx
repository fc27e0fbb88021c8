/** The scan, settings and update dialogs as the root opens them: the menu, the keys, the update check. */
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { makeDocumentView } from '../../tests/mock/fixtures';
import { makeDevice } from '../../tests/mock/scanning';
import { dialogTitle, errorNotices, notices, settle, startRoot } from '../../tests/unit/root';
import { LAST_CHECK_STORAGE_KEY } from '../dialogs/updates';

/** The automatic check is not due, so a test sees only the checks it starts. */
const checkedJustNow = () => window.localStorage.setItem(LAST_CHECK_STORAGE_KEY, String(Date.now()));

describe('the settings from the root', () => {
  it.each([
    ['the menu item "settings"', 'settings', 'Настройки — Оформление'],
    ['the menu item "about"', 'about', 'Настройки — О программе'],
  ])('open from %s', async (_, id, title) => {
    checkedJustNow();
    const root = await startRoot();
    await root.menu(id);
    expect(dialogTitle()).toBe(title);
  });

  it('open with Ctrl+, and switch sections; the theme chosen is applied', async () => {
    checkedJustNow();
    await startRoot();
    fireEvent.keyDown(window, { key: ',', ctrlKey: true });
    await settle();
    fireEvent.click(screen.getByRole('radio', { name: /Тёмная/ }));
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(window.localStorage.getItem('velkora.theme')).toBe('dark');
    fireEvent.click(screen.getByRole('tab', { name: 'О программе' }));
    expect(dialogTitle()).toBe('Настройки — О программе');
    expect(screen.getByText('Версия 0.9.2 (сборка 0123456789, 2025-01-01). Linux, x86_64')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialogTitle()).toBeNull();
  });

  it('reset the panels to the defaults', async () => {
    checkedJustNow();
    window.localStorage.setItem('velkora.panels.v2', JSON.stringify({ sidebar: false, inspector: false, sidebarWidth: 300, inspectorWidth: 500 }));
    const root = await startRoot();
    await root.menu('settings');
    fireEvent.click(screen.getByRole('tab', { name: 'Панели' }));
    fireEvent.click(screen.getByRole('button', { name: 'Вернуть панели по умолчанию' }));
    expect(JSON.parse(window.localStorage.getItem('velkora.panels.v2')!)).toEqual({
      sidebar: null,
      inspector: null,
      sidebarWidth: 220,
      inspectorWidth: 260,
    });
  });
});

describe('the update check from About', () => {
  it('says the latest version is installed while updates are switched off', async () => {
    checkedJustNow();
    const root = await startRoot({}, { setup: (b) => b.handle('update_disabled', () => true) });
    await root.menu('about');
    fireEvent.click(screen.getByRole('button', { name: 'Проверить обновления' }));
    await settle();
    expect(notices()).toEqual(['Установлена последняя версия Велкоры']);
  });

  it('shows the failure\'s own text', async () => {
    checkedJustNow();
    const root = await startRoot({}, {
      setup: (b) =>
        b.handle('update_disabled', () => {
          throw 'Политика администратора не читается';
        }),
    });
    await root.menu('about');
    fireEvent.click(screen.getByRole('button', { name: 'Проверить обновления' }));
    await settle();
    expect(errorNotices()).toEqual(['Обновления не проверены: Политика администратора не читается']);
  });

  it('opens the update dialog over the settings when an update is found, and «Позже» forgets it', async () => {
    checkedJustNow();
    const root = await startRoot();
    vi.spyOn(root.backend.updater, 'check').mockResolvedValue({
      version: '0.10.0',
      notes: 'Исправления',
      date: null,
      downloadAndInstall: async () => undefined,
    } as never);
    await root.menu('about');
    fireEvent.click(screen.getByRole('button', { name: 'Проверить обновления' }));
    await settle();
    expect(screen.getAllByRole('dialog').map((d) => d.getAttribute('aria-label'))).toEqual([
      'Настройки — О программе',
      'Обновление',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Позже' }));
    expect(screen.queryByRole('dialog', { name: 'Обновление' })).toBeNull();
  });

  it('says, where the system\'s packages bring the updates, that they come from there', async () => {
    // Due at start: the silent check says nothing; the one the user asks for says where updates come from.
    window.localStorage.removeItem(LAST_CHECK_STORAGE_KEY);
    vi.spyOn(window.navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15');
    const root = await startRoot({}, {
      setup: (b) =>
        b.handle('update_check_linux', () => {
          throw 'Здесь обновления Велкоры приходят с пакетами дистрибутива';
        }),
    });
    expect(root.backend.callsOf('update_check_linux')).toHaveLength(1);
    expect(notices()).toEqual([]);
    await root.menu('about');
    fireEvent.click(screen.getByRole('button', { name: 'Проверить обновления' }));
    await settle();
    expect(root.backend.callsOf('update_check_linux')).toHaveLength(2);
    expect(notices()).toEqual(['Здесь обновления Велкоры приходят с пакетами дистрибутива']);
    expect(errorNotices()).toEqual([]);
  });

  it('runs silently at start when due, and stores the time first', async () => {
    window.localStorage.setItem(LAST_CHECK_STORAGE_KEY, String(Date.now() - 25 * 60 * 60 * 1000));
    const root = await startRoot({}, {
      setup: (b) =>
        b.handle('update_disabled', () => {
          throw 'нет связи';
        }),
    });
    expect(root.backend.callsOf('update_disabled')).toHaveLength(1);
    expect(Date.now() - Number(window.localStorage.getItem(LAST_CHECK_STORAGE_KEY))).toBeLessThan(60_000);
    expect(notices()).toEqual([]);
  });
});

describe('the scan dialog from the root', () => {
  it('opens from the menu and hands the pages to the scan result flow', async () => {
    checkedJustNow();
    const root = await startRoot({}, {
      setup: (b) => {
        b.handle('scan_devices', () => ({ devices: [makeDevice('escl:a')], note: null }));
        b.handle('scan_run', () => ({ dir: '/tmp/velkora-scan-1', pages: [{ path: '/tmp/velkora-scan-1/page-001.png', thumb: null }] }));
        b.handle('scan_open', (args) => makeDocumentView({ id: 5, path: String(args.name), pageCount: 1 }));
      },
    });
    await root.menu('scan');
    expect(dialogTitle()).toBe('Сканирование');
    fireEvent.click(screen.getByRole('button', { name: 'Сканировать' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Готово' }));
    await settle();
    expect(dialogTitle()).toBeNull();
    expect(root.backend.callsOf('scan_open')).toEqual([
      { paths: ['/tmp/velkora-scan-1/page-001.png'], name: expect.stringMatching(/^Скан \d\d\.\d\d\.\d{4} \d\d-\d\d$/) },
    ]);
  });

  it('opens with Ctrl+Shift+N under any layout', async () => {
    checkedJustNow();
    await startRoot({}, { setup: (b) => b.handle('scan_devices', () => ({ devices: [], note: null })) });
    act(() => void fireEvent.keyDown(window, { key: 'Т', code: 'KeyN', ctrlKey: true, shiftKey: true }));
    await settle();
    expect(dialogTitle()).toBe('Сканирование');
  });
});
