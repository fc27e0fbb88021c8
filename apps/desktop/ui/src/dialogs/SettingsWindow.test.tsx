/** The settings window and its About section. */
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { settle } from '../../tests/unit/root';
import type { SettingsSection } from '../base/types';
import type { BuildInfo } from '../commands';
import { versionLine } from './aboutText';
import { SettingsWindow, type SettingsWindowProps } from './SettingsWindow';

const BUILD: BuildInfo = { version: '0.9.2', commit: '0123456789', built: '2025-01-01', os: 'linux', arch: 'x86_64' };

async function showSettings(section: SettingsSection, props: Partial<SettingsWindowProps> = {}) {
  const backend = new MockBackend().install();
  const handlers = {
    onSection: vi.fn(),
    onClose: vi.fn(),
    onTheme: vi.fn(),
    onResetPanels: vi.fn(),
    onCheckUpdates: vi.fn(),
  };
  const view = render(
    <SettingsWindow open section={section} theme="system" build={BUILD} assistant={null} {...handlers} {...props} />,
  );
  await settle();
  return { backend, view, ...handlers };
}

describe('the About version line', () => {
  it.each([
    [BUILD, 'Версия 0.9.2 (сборка 0123456789, 2025-01-01). Linux, x86_64'],
    [{ ...BUILD, built: '' }, 'Версия 0.9.2 (сборка 0123456789). Linux, x86_64'],
    [{ ...BUILD, commit: '' }, 'Версия 0.9.2. Linux, x86_64'],
    [{ ...BUILD, os: 'windows' }, 'Версия 0.9.2 (сборка 0123456789, 2025-01-01). Windows, x86_64'],
    [{ ...BUILD, os: 'macos', arch: 'aarch64', commit: '' }, 'Версия 0.9.2. macOS, aarch64'],
    [{ ...BUILD, os: 'freebsd' }, 'Версия 0.9.2 (сборка 0123456789, 2025-01-01). Linux, x86_64'],
    [null, 'Версия . '],
  ])('%o: %s', (build, line) => {
    expect(versionLine(build)).toBe(line);
  });
});

describe('the settings window', () => {
  it('lists the sections, marks the current one and puts the focus on it', async () => {
    const { onSection } = await showSettings('panels');
    expect(screen.getByRole('dialog', { name: 'Настройки — Панели' })).toBeTruthy();
    const tabs = within(screen.getByRole('tablist')).getAllByRole('tab');
    expect(tabs.map((t) => [t.textContent, t.getAttribute('aria-selected')])).toEqual([
      ['Оформление', 'false'],
      ['Панели', 'true'],
      ['ИИ Ассистент', 'false'],
      ['О программе', 'false'],
    ]);
    expect(document.activeElement).toBe(tabs[1]);
    fireEvent.click(tabs[3]);
    expect(onSection).toHaveBeenCalledWith('about');
  });

  it('shows "Настройки" and no content for a section it does not have', async () => {
    await showSettings('missing' as SettingsSection);
    expect(screen.getByRole('dialog', { name: 'Настройки' })).toBeTruthy();
    expect(screen.getByRole('tabpanel').childElementCount).toBe(0);
  });

  it('keeps the focus inside: Shift+Tab on the first element reaches the last, Tab on the last the first', async () => {
    await showSettings('about');
    const first = screen.getByRole('button', { name: 'Закрыть' });
    const last = screen.getByRole('button', { name: 'Лицензии сторонних компонентов' });
    first.focus();
    fireEvent.keyDown(first, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(first);
  });

  it('closes with Escape, the close button and the backdrop', async () => {
    const { onClose } = await showSettings('appearance');
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    fireEvent.mouseDown(screen.getByRole('dialog'));
    fireEvent.mouseDown(document.querySelector('.modal-back')!);
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('chooses the theme', async () => {
    const { onTheme } = await showSettings('appearance', { theme: 'dark' });
    const radios = screen.getAllByRole('radio');
    expect(radios.map((r) => (r as HTMLInputElement).checked)).toEqual([false, false, true]);
    expect(document.querySelector('.radio.on')?.textContent).toBe('Тёмная');
    expect(screen.getByText('Следует за оформлением системы')).toBeTruthy();
    fireEvent.click(radios[0]);
    expect(onTheme).toHaveBeenCalledWith('system');
  });

  it('resets the panels and says so for a moment', async () => {
    vi.useFakeTimers();
    try {
      const { onResetPanels } = await showSettings('panels');
      fireEvent.click(screen.getByRole('button', { name: 'Вернуть панели по умолчанию' }));
      expect(onResetPanels).toHaveBeenCalledTimes(1);
      expect(screen.getByRole('button', { name: 'Готово' })).toBeTruthy();
      await act(async () => void vi.advanceTimersByTime(1499));
      expect(screen.getByRole('button', { name: 'Готово' })).toBeTruthy();
      await act(async () => void vi.advanceTimersByTime(1));
      expect(screen.getByRole('button', { name: 'Вернуть панели по умолчанию' })).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the About section', () => {
  it('checks for updates and opens the maker\'s pages, a refused link saying nothing', async () => {
    const { backend, onCheckUpdates } = await showSettings('about');
    backend.handle('open_url', (args) => {
      if (String(args.url).includes('legal')) throw `Ссылка не открывается: ${String(args.url)}`;
      return null;
    });
    fireEvent.click(screen.getByRole('button', { name: 'Проверить обновления' }));
    expect(onCheckUpdates).toHaveBeenCalledTimes(1);
    for (const link of screen.getAllByRole('button').filter((b) => b.className === 'link')) fireEvent.click(link);
    await settle();
    expect(backend.callsOf('open_url').map((c) => c.url)).toEqual([
      'https://velkora.tolvane.ru/legal/privacy/',
      'https://velkora.tolvane.ru/legal/ai-data/',
      'https://support.tolvane.ru/',
      'https://ai.tolvane.ru/',
    ]);
    expect(document.querySelectorAll('.note, .toast')).toHaveLength(0);
  });

  it('shows the notices when asked, their failure in their place, and forgets them on leaving', async () => {
    const { backend, view } = await showSettings('about');
    backend.handle('third_party_notices', () => {
      throw 'Файл THIRD-PARTY-NOTICES.txt не найден рядом с программой.';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Лицензии сторонних компонентов' }));
    await settle();
    expect(document.querySelector('pre.notices')?.textContent).toBe('Файл THIRD-PARTY-NOTICES.txt не найден рядом с программой.');
    const at = (section: SettingsSection) => (
      <SettingsWindow open section={section} theme="system" build={BUILD} onSection={vi.fn()} onClose={vi.fn()}
        onTheme={vi.fn()} onResetPanels={vi.fn()} onCheckUpdates={vi.fn()} assistant={null} />
    );
    view.rerender(at('panels'));
    backend.handle('third_party_notices', () => 'zlib <License>\n\nCopyright');
    view.rerender(at('about'));
    fireEvent.click(screen.getByRole('button', { name: 'Лицензии сторонних компонентов' }));
    await settle();
    expect(document.querySelector('pre.notices')?.textContent).toBe('zlib <License>\n\nCopyright');
  });

  it('names the components with their licences', async () => {
    await showSettings('about');
    const text = screen.getByText(/^собственный движок PDF Велкоры/).textContent ?? '';
    expect(text).toContain('; PDFium (BSD-3-Clause, Apache-2.0) — отрисовка; ONNX Runtime (MIT) с собранными в него ');
    // What the runtime's library carries, and the models: only the text detector is of other authors.
    for (const part of ['Abseil', 'Mbed TLS', 'ONNX,', 'Protocol Buffers', 'RE2', 'Dawn и Tint', 'libcurl', 'Eigen',
      'FlatBuffers', 'cpuinfo', 'модель поиска строк PP-OCR (Apache-2.0)']) expect(text).toContain(part);
    expect(text).not.toContain('PP-DocLayout');
    expect(text).toContain('; собственные модели Велкоры — распознавание кириллицы и разметка страницы; ');
    expect(text).toMatch(/; шрифты PT Astra, Liberation, Carlito, DejaVu — под их свободными лицензиями\.$/);
  });
});
