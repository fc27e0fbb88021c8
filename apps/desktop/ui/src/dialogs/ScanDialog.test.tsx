/** The scan dialog against the mock back end: searching, choosing, scanning, the strip, cancelling. */
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { ScanDevice, ScannedPage } from '../commands';
import { MockBackend } from '../../tests/mock/backend';
import { GRAY, makeDevice, makeSource, RGB } from '../../tests/mock/scanning';
import { settle } from '../../tests/unit/root';
import { ScanDialog } from './ScanDialog';

const page = (n: number, thumb: string | null = 'data:image/png;base64,AAAA'): ScannedPage => ({
  path: `/tmp/velkora-scan-1/page-00${n}.png`,
  thumb,
});

/** A promise and the functions that settle it, for answers the test lets through when it wants. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

interface Setup {
  devices?: ScanDevice[];
  windows?: boolean;
  prepare?: (backend: MockBackend) => void;
}

/** The dialog opened by a host that closes it on both outcomes, as the root does. */
async function openDialog({ devices = [makeDevice('escl:a')], windows = false, prepare }: Setup = {}) {
  const backend = new MockBackend().install();
  backend.handle('scan_devices', () => ({ devices, note: null }));
  backend.handle('scan_discard', () => null);
  let scans = 0;
  backend.handle('scan_run', () => {
    scans += 1;
    return { dir: '/tmp/velkora-scan-1', pages: [page(scans)] };
  });
  prepare?.(backend);
  const done = vi.fn();
  const closed = vi.fn();
  let setOpen: (open: boolean) => void = () => undefined;
  function Host() {
    const [open, set] = useState(true);
    setOpen = set;
    return (
      <ScanDialog
        open={open}
        windows={windows}
        onDone={(paths) => {
          done(paths);
          set(false);
        }}
        onClose={() => {
          closed();
          set(false);
        }}
      />
    );
  }
  render(<Host />);
  await settle();
  const button = (name: string | RegExp) => screen.getByRole('button', { name });
  const press = async (name: string | RegExp) => {
    fireEvent.click(button(name));
    await settle();
  };
  const reopen = async () => {
    act(() => setOpen(true));
    await settle();
  };
  return { backend, done, closed, button, press, reopen };
}

const select = (label: string) => screen.getByLabelText<HTMLSelectElement>(label);
const optionTexts = (label: string) => [...select(label).options].map((o) => o.textContent);
const stripPages = () => screen.queryAllByRole('figure');

describe('the scan dialog chooses', () => {
  it('the single-sided feeder and the grey mode of a device with a feeder, and says it scans every sheet', async () => {
    const device = makeDevice('escl:a', {
      sources: [makeSource('platen'), makeSource('feeder', { feeder: true }), makeSource('duplex', { feeder: true })],
    });
    const { button } = await openDialog({ devices: [device] });
    expect(select('Откуда').value).toBe('feeder');
    expect(select('Цвет').value).toBe(GRAY.id);
    expect(button('Сканировать все листы')).toBeTruthy();
  });

  it('offers 150, 300 and 600 dpi for a source that lists none and keeps the chosen value', async () => {
    const device = makeDevice('escl:a', { sources: [makeSource('platen', { resolutions: [], modes: [] })] });
    const { backend, press } = await openDialog({ devices: [device] });
    expect(optionTexts('Качество')).toEqual(['150 dpi', '300 dpi — для документов', '600 dpi']);
    fireEvent.change(select('Качество'), { target: { value: '600' } });
    expect(screen.queryByLabelText('Цвет')).toBeNull();
    expect(screen.queryByLabelText('Откуда')).toBeNull();
    await press('Сканировать');
    expect(backend.callsOf('scan_run')[0]).toEqual({
      params: { device: 'escl:a', source: 'platen', mode: '', resolution: 600 },
      dir: null,
    });
  });

  it('takes the resolution nearest to 300 when the new source lacks the chosen one', async () => {
    const device = makeDevice('escl:a', {
      sources: [
        makeSource('platen', { resolutions: [75, 150, 600] }),
        makeSource('back', { resolutions: [200, 400], modes: [RGB] }),
      ],
    });
    await openDialog({ devices: [device] });
    expect(select('Качество').value).toBe('150');
    fireEvent.change(select('Откуда'), { target: { value: 'back' } });
    expect(select('Качество').value).toBe('200');
    expect(select('Цвет').value).toBe('RGB24');
  });

  it('proposes the choices of the previous opening again and keeps one scan folder per opening', async () => {
    const devices = [makeDevice('escl:a'), makeDevice('escl:b')];
    const { backend, press, reopen } = await openDialog({ devices });
    fireEvent.change(select('Сканер'), { target: { value: 'escl:b' } });
    fireEvent.change(select('Цвет'), { target: { value: 'RGB24' } });
    await press('Сканировать');
    await press('Ещё страницу');
    expect(backend.callsOf('scan_run').map((c) => c.dir)).toEqual([null, '/tmp/velkora-scan-1']);
    await press('Готово');
    await reopen();
    expect(stripPages()).toHaveLength(0);
    expect(select('Сканер').value).toBe('escl:b');
    expect(select('Цвет').value).toBe('RGB24');
    await press('Сканировать');
    expect(backend.callsOf('scan_run')[2].dir).toBeNull();
  });
});

describe('the scan dialog finds', () => {
  it('nothing: the not-found note followed by the search note', async () => {
    await openDialog({
      prepare: (b) => b.handle('scan_devices', () => ({ devices: [], note: 'Знакомое МФУ сейчас не отвечает.' })),
    });
    expect(screen.getByText(/^Сканеры не найдены\..*Сеть»\)\. Знакомое МФУ сейчас не отвечает\.$/)).toBeTruthy();
  });

  it('nothing when the search fails: the not-found note and the error, shown as text', async () => {
    const { button } = await openDialog({
      prepare: (b) =>
        b.handle('scan_devices', () => {
          throw 'Поиск сканеров не удался: <b>сеть</b>';
        }),
    });
    expect(screen.getByText(/^Сканеры не найдены\..*Сеть»\)\.$/)).toBeTruthy();
    expect(screen.getByText('Поиск сканеров не удался: <b>сеть</b>')).toBeTruthy();
    expect(document.querySelector('.modal b')).toBeNull();
    expect(button('Сканировать').hasAttribute('disabled')).toBe(true);
  });

  it('the last answer of overlapping searches, and hints while a search runs', async () => {
    const first = deferred<{ devices: ScanDevice[]; note: null }>();
    const { backend, press } = await openDialog({ prepare: (b) => b.handle('scan_devices', () => first.promise) });
    expect(screen.getByText(/^Ищу сканеры в сети…/)).toBeTruthy();
    backend.handle('scan_devices', () => ({ devices: [makeDevice('escl:new')], note: null }));
    await press('Искать снова');
    first.resolve({ devices: [makeDevice('escl:old')], note: null });
    await settle();
    expect(optionTexts('Сканер')).toEqual(['МФУ escl:old — mDNS-сканер']);
  });

  it('a scanner by address: it replaces the listed entry of its id and moves to the end', async () => {
    const devices = [makeDevice('escl:a'), makeDevice('escl:b')];
    const { backend, press, button } = await openDialog({
      devices,
      prepare: (b) => b.handle('scan_add_address', () => makeDevice('escl:a', { name: '<script>МФУ</script>' })),
    });
    await press('По адресу…');
    const field = screen.getByPlaceholderText('например, 192.168.1.20');
    expect(document.activeElement).toBe(field);
    expect(button('Добавить').hasAttribute('disabled')).toBe(true);
    fireEvent.change(field, { target: { value: '  192.168.1.20 ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(backend.callsOf('scan_add_address')).toEqual([{ address: '192.168.1.20' }]);
    expect(optionTexts('Сканер')).toEqual(['МФУ escl:b — mDNS-сканер', '<script>МФУ</script> — mDNS-сканер']);
    expect(select('Сканер').value).toBe('escl:a');
    expect(screen.queryByRole('textbox', { name: 'Адрес' })).toBeNull();
  });

  it('keeps the address row with its text when the probe fails', async () => {
    const { press } = await openDialog({
      prepare: (b) =>
        b.handle('scan_add_address', () => {
          throw 'По адресу «10.0.0.9» сканер не ответил по eSCL: нет связи';
        }),
    });
    await press('По адресу…');
    fireEvent.change(screen.getByLabelText('Адрес'), { target: { value: '10.0.0.9' } });
    await press('Добавить');
    expect(screen.getByText('По адресу «10.0.0.9» сканер не ответил по eSCL: нет связи')).toBeTruthy();
    expect(screen.getByLabelText<HTMLInputElement>('Адрес').value).toBe('10.0.0.9');
  });
});

describe('the scan dialog scans', () => {
  it('into a strip of pages that can be moved and removed; a PDF page shows a box', async () => {
    const { backend, press, done } = await openDialog({
      prepare: (b) =>
        b.handle('scan_run', () => ({ dir: '/tmp/velkora-scan-1', pages: [page(1), page(2, ''), page(3, null)] })),
    });
    await press('Сканировать');
    const strip = screen.getByLabelText('Отсканированные страницы');
    expect(within(strip).getAllByRole('img').map((img) => img.getAttribute('alt'))).toEqual(['Страница 1']);
    expect(strip.querySelectorAll('.scan-pdf')).toHaveLength(2);
    const [first, , last] = stripPages();
    expect(within(first).getByRole('button', { name: 'Раньше' }).hasAttribute('disabled')).toBe(true);
    expect(within(last).getByRole('button', { name: 'Позже' }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(within(first).getByRole('button', { name: 'Позже' }));
    fireEvent.click(within(stripPages()[2]).getByRole('button', { name: 'Убрать страницу' }));
    await settle();
    expect(backend.callsOf('scan_discard')).toEqual([{ paths: [page(3).path] }]);
    await press('Готово');
    expect(done).toHaveBeenCalledWith([page(2).path, page(1).path]);
  });

  it('shows a failed scan\'s text and keeps the pages; the next scan clears it', async () => {
    const { backend, press } = await openDialog();
    await press('Сканировать');
    backend.handle('scan_run', () => {
      throw 'Сканер занят: подождите и повторите';
    });
    await press('Ещё страницу');
    expect(screen.getByText('Сканер занят: подождите и повторите')).toBeTruthy();
    expect(stripPages()).toHaveLength(1);
    backend.handle('scan_run', () => ({ dir: '/tmp/velkora-scan-1', pages: [page(2)] }));
    await press('Ещё страницу');
    expect(screen.queryByText('Сканер занят: подождите и повторите')).toBeNull();
    expect(stripPages()).toHaveLength(2);
  });

  it('shows the pages of a scan that failed after some sheets beside its text', async () => {
    const { press, done } = await openDialog({
      prepare: (b) =>
        b.handle('scan_run', () => ({
          dir: '/tmp/velkora-scan-1',
          pages: [page(1), page(2)],
          error: 'Скан не читается: обрыв данных',
        })),
    });
    await press('Сканировать');
    expect(screen.getByText('Скан не читается: обрыв данных')).toBeTruthy();
    expect(stripPages()).toHaveLength(2);
    await press('Готово');
    expect(done).toHaveBeenCalledWith([page(1).path, page(2).path]);
  });

  it('ignores Escape and the backdrop while busy, then cancels with every page deleted', async () => {
    const { backend, press, closed, button } = await openDialog();
    await press('Сканировать');
    const running = deferred<{ dir: string; pages: ScannedPage[] }>();
    backend.handle('scan_run', () => running.promise);
    await press('Ещё страницу');
    expect(button('Сканирую…').hasAttribute('disabled')).toBe(true);
    expect(screen.getByRole('button', { name: 'Закрыть' }).hasAttribute('disabled')).toBe(true);
    expect(button('Готово').hasAttribute('disabled')).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(document.querySelector('.modal-back')!);
    expect(closed).not.toHaveBeenCalled();
    running.resolve({ dir: '/tmp/velkora-scan-1', pages: [page(2)] });
    await settle();
    fireEvent.keyDown(window, { key: 'Escape' });
    await settle();
    expect(closed).toHaveBeenCalledTimes(1);
    expect(backend.callsOf('scan_discard')).toEqual([{ paths: [page(1).path, page(2).path] }]);
  });

  it('ends busy when the scan fails, so the dialog works again', async () => {
    const { press, button } = await openDialog({
      prepare: (b) =>
        b.handle('scan_run', () => {
          throw 'Положите листы в автоподатчик';
        }),
    });
    await press('Сканировать');
    expect(button('Сканировать').hasAttribute('disabled')).toBe(false);
    expect(button('Отмена').hasAttribute('disabled')).toBe(false);
  });

  it('cancelling without pages deletes nothing', async () => {
    const { backend, press, closed } = await openDialog();
    await press('Отмена');
    expect(closed).toHaveBeenCalledTimes(1);
    expect(backend.callsOf('scan_discard')).toEqual([]);
  });
});

describe('the Windows wizard', () => {
  it('is offered only on Windows', async () => {
    await openDialog();
    expect(screen.queryByRole('button', { name: 'Мастер Windows…' })).toBeNull();
  });

  it('finishes at once with the strip\'s pages first; a closed wizard changes nothing', async () => {
    const { backend, press, done } = await openDialog({ windows: true });
    await press('Сканировать');
    backend.handle('scan_wia', () => []);
    await press('Мастер Windows…');
    expect(done).not.toHaveBeenCalled();
    backend.handle('scan_wia', () => ['/tmp/velkora-scan-2/scan.jpg', '/tmp/velkora-scan-2/scan (2).jpg']);
    await press('Мастер Windows…');
    expect(done).toHaveBeenCalledWith([page(1).path, '/tmp/velkora-scan-2/scan.jpg', '/tmp/velkora-scan-2/scan (2).jpg']);
  });
});
