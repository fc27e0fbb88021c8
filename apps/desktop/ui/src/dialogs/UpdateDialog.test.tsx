/** The update dialog: the refusal while documents are unsaved, the progress, failures, closing. */
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { settle } from '../../tests/unit/root';
import type { UpdateOffer, UpdateProgress } from '../base/types';
import { UpdateDialog } from './UpdateDialog';

function offerOf(fields: Partial<UpdateOffer> = {}): UpdateOffer {
  return { version: '0.10.0', notes: '', install: async () => undefined, restart: async () => undefined, ...fields };
}

/** An install that reports what the test gives it and ends when the test says so. */
function heldInstall() {
  let report: UpdateProgress = () => undefined;
  let finish: (failure?: string) => void = () => undefined;
  const install = vi.fn(
    (progress: UpdateProgress) =>
      new Promise<void>((resolve, reject) => {
        report = progress;
        finish = (failure) => (failure ? reject(failure) : resolve());
      }),
  );
  return { install, report: (done: number, total: number) => report(done, total), finish: (f?: string) => finish(f) };
}

async function show(offer: UpdateOffer, unsaved: string[] = []) {
  const backend = new MockBackend().install();
  backend.handle('unsaved_documents', () => unsaved);
  backend.handle('open_document_paths', () => ['/d/акт.pdf', '/d/счёт.pdf']);
  backend.handle('restore_paths_save', () => null);
  const onClose = vi.fn();
  const view = render(<UpdateDialog update={offer} onClose={onClose} />);
  await settle();
  const install = async () => {
    fireEvent.click(screen.getByRole('button', { name: 'Установить и перезапустить' }));
    await settle();
  };
  return { backend, onClose, install, view };
}

const buttonsDisabled = () =>
  ['Позже', 'Установить и перезапустить'].map((name) => screen.getByRole('button', { name }).hasAttribute('disabled'));

describe('the update dialog', () => {
  it('offers the version with its notes, over the other dialogs, and closes only with «Позже»', async () => {
    const { onClose } = await show(offerOf({ notes: 'Быстрее поиск\nНовые шрифты' }));
    expect(screen.getByRole('dialog', { name: 'Обновление' })).toBeTruthy();
    expect(screen.getByText('Доступна Велкора 0.10.0')).toBeTruthy();
    expect(document.querySelector('.update-notes')?.textContent).toBe('Быстрее поиск\nНовые шрифты');
    expect(document.querySelector('.modal-back.over')).not.toBeNull();
    expect(screen.queryByRole('button', { name: 'Закрыть' })).toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(document.querySelector('.modal-back')!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Позже' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('says the version is ready without notes', async () => {
    await show(offerOf());
    expect(screen.getByText('Новая версия готова к установке.')).toBeTruthy();
  });

  it('refuses while a document is unsaved and fetches nothing', async () => {
    const held = heldInstall();
    const { backend, install } = await show(offerOf({ install: held.install }), ['a.pdf']);
    await install();
    expect(screen.getByText('Сначала сохраните изменения: a.pdf. После этого нажмите «Установить» ещё раз.')).toBeTruthy();
    expect(held.install).not.toHaveBeenCalled();
    expect(backend.callsOf('open_document_paths')).toEqual([]);
    expect(buttonsDisabled()).toEqual([false, false]);
  });

  it('names every unsaved document', async () => {
    const { install } = await show(offerOf(), ['a.pdf', 'Скан 04.03.2025 16-05']);
    await install();
    expect(
      screen.getByText('Сначала сохраните изменения: a.pdf, Скан 04.03.2025 16-05. После этого нажмите «Установить» ещё раз.'),
    ).toBeTruthy();
  });

  it.each([
    [512, 1000, 'Скачиваю: 51 %', '51%'],
    [1500, 1000, 'Скачиваю: 100 %', '100%'],
    [512, 0, 'Скачиваю…', '5%'],
  ])('shows %i of %i bytes as «%s» with a bar of %s', async (done, total, text, width) => {
    const held = heldInstall();
    const { install } = await show(offerOf({ install: held.install }));
    await install();
    expect(screen.getByText('Скачиваю…')).toBeTruthy();
    expect(document.querySelector<HTMLElement>('.bar .i')?.style.width).toBe('5%');
    held.report(done, total);
    await settle();
    expect(screen.getByText(text)).toBeTruthy();
    expect(document.querySelector<HTMLElement>('.bar .i')?.style.width).toBe(width);
    expect(buttonsDisabled()).toEqual([true, true]);
  });

  it('keeps the open paths for the restarted program, then restarts', async () => {
    const order: string[] = [];
    const held = heldInstall();
    const restart = vi.fn(async () => void order.push('restart'));
    const { backend, install } = await show(offerOf({ install: held.install, restart }));
    backend.handle('restore_paths_save', (args) => {
      order.push(`save ${JSON.stringify(args.paths)}`);
      return null;
    });
    await install();
    expect(backend.callsOf('restore_paths_save')).toEqual([]);
    held.finish();
    await settle();
    expect(order).toEqual(['save ["/d/акт.pdf","/d/счёт.pdf"]', 'restart']);
  });

  it('shows a failed installation\'s text and lets both buttons work again', async () => {
    const held = heldInstall();
    const { install } = await show(offerOf({ install: held.install }));
    await install();
    held.finish('Пакет не подписан ключом Велкоры');
    await settle();
    expect(document.querySelector('.error-note')?.textContent).toBe('Пакет не подписан ключом Велкоры');
    expect(buttonsDisabled()).toEqual([false, false]);
    expect(screen.queryByText('Скачиваю…')).toBeNull();
  });

  it('does nothing visible when the unsaved documents cannot be read', async () => {
    const held = heldInstall();
    const { backend, install } = await show(offerOf({ install: held.install }));
    backend.handle('unsaved_documents', () => {
      throw 'Внутренняя ошибка';
    });
    await install();
    expect(held.install).not.toHaveBeenCalled();
    expect(document.querySelector('.error-note')).toBeNull();
  });

  it('starts afresh for another offer', async () => {
    const { install, view } = await show(offerOf(), ['a.pdf']);
    await install();
    view.rerender(<UpdateDialog update={offerOf({ version: '0.11.0' })} onClose={() => undefined} />);
    expect(screen.getByText('Доступна Велкора 0.11.0')).toBeTruthy();
    expect(document.querySelector('.error-note')).toBeNull();
  });
});
