import { describe, expect, it } from 'vitest';
import { commands } from '../../src/commands';
import { MockBackend } from '../mock/backend';

/** The mock is what later interface tests lean on: its model of documents must hold together. */
describe('the mock back end', () => {
  it('asks for a password, refuses a wrong one and opens with the right one', async () => {
    new MockBackend({ '/d/тайна.pdf': { pageCount: 2, password: 'сезам' } }).install();
    await expect(commands.openDocument('/d/тайна.pdf')).rejects.toBe('PASSWORD_REQUIRED');
    await expect(commands.openDocument('/d/тайна.pdf', 'нет')).rejects.toBe('WRONG_PASSWORD');
    const view = await commands.openDocument('/d/тайна.pdf', 'сезам');
    expect([view.fileName, view.pageCount]).toEqual(['тайна.pdf', 2]);
  });

  it('keeps tabs in order and moves the active tab left when one at or before it closes', async () => {
    new MockBackend({ '/a.pdf': { pageCount: 1 }, '/b.pdf': { pageCount: 1 } }).install();
    const a = await commands.openDocument('/a.pdf');
    const b = await commands.openDocument('/b.pdf');
    expect((await commands.tabs()).map((t) => [t.fileName, t.active])).toEqual([
      ['a.pdf', false],
      ['b.pdf', true],
    ]);
    expect((await commands.close(a.id))?.id).toBe(b.id);
    expect(await commands.close(b.id)).toBeNull();
    await expect(commands.refresh()).rejects.toBe('Файл не открыт');
  });

  it('answers page errors as the program does and unknown commands as the shell does', async () => {
    new MockBackend({ '/a.pdf': { pageCount: 2 } }).install();
    await commands.openDocument('/a.pdf');
    await expect(commands.pageRender(2)).rejects.toBe('Страницы 3 нет');
    await expect(commands.setPage(1)).resolves.toBeNull();
    expect((await commands.refresh()).page).toBe(1);
    await expect(commands.print()).rejects.toBe('Command print_document not found');
  });
});
