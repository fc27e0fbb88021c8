/** The page actions of the thumbnails' context menu, carried out by the root against the mock. */
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { errorNotices, notices, settle, startRoot } from '../../tests/unit/root';

async function withThumbnails(pageCount = 6) {
  const root = await startRoot({ '/d/отчёт.pdf': { pageCount } });
  await root.open('/d/отчёт.pdf');
  const thumb = (index: number) => screen.getByRole('button', { name: `Страница ${index + 1}` });
  const click = async (index: number, modifiers: { shiftKey?: boolean; ctrlKey?: boolean } = {}) => {
    fireEvent.mouseDown(thumb(index), { button: 0, ...modifiers });
    fireEvent.mouseUp(window);
    await settle();
  };
  const choose = async (index: number, label: string | RegExp) => {
    fireEvent.contextMenu(thumb(index));
    fireEvent.click(screen.getByRole('menuitem', { name: label }));
    await settle();
  };
  return { root, thumb, click, choose };
}

describe('page actions of the thumbnails', () => {
  it('hides the thumbnails\' tooltip while their menu is open', async () => {
    const { thumb } = await withThumbnails(2);
    expect(thumb(1).title).toMatch(/^Клик — перейти/);
    fireEvent.contextMenu(thumb(1));
    expect(screen.getByRole('menu')).toBeTruthy();
    expect([thumb(0).title, thumb(1).title]).toEqual(['', '']);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    await settle();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(thumb(1).title).toMatch(/^Клик — перейти/);
  });

  it('extracts the selected pages under a name that says which', async () => {
    const { root, click, choose } = await withThumbnails();
    await click(1);
    await click(3, { shiftKey: true });
    root.backend.handle('extract_pages', (args) => args.path);
    root.backend.saveAnswers.push('/d/выписка.pdf');
    await choose(2, 'Извлечь страницы (3) в новый файл…');
    expect(root.backend.dialogCalls.at(-1)).toEqual({
      kind: 'save',
      options: {
        title: 'Извлечь страницы в новый файл',
        defaultPath: 'отчёт (стр. 2–4).pdf',
        filters: [{ name: 'Документы PDF', extensions: ['pdf'] }],
      },
    });
    expect(root.backend.callsOf('extract_pages')).toEqual([{ pages: [1, 2, 3], path: '/d/выписка.pdf' }]);
    expect(notices()).toContain('Страницы (3) сохранены: /d/выписка.pdf');
  });

  it('inserts files after the last page it acts on and says how many pages came', async () => {
    const { root, click, choose } = await withThumbnails();
    await click(1);
    await click(3, { ctrlKey: true });
    root.backend.handle('insert_files', (_, b) => b.updateActive((v) => ({ ...v, pageCount: v.pageCount + 3, layout: v.layout + 1 })));
    root.backend.openAnswers.push(['/d/а.pdf', '/d/б.png']);
    await choose(3, 'Вставить страницы из файла после…');
    expect(root.backend.callsOf('insert_files')).toEqual([{ paths: ['/d/а.pdf', '/d/б.png'], at: 4 }]);
    expect(notices()).toContain('Вставлено страниц: 3. Вернуть как было — Ctrl+Z');

    root.backend.handle('insert_blank_page', (_, b) => b.updateActive((v) => ({ ...v, pageCount: v.pageCount + 1 })));
    await choose(0, 'Вставить пустую страницу после');
    expect(root.backend.callsOf('insert_blank_page')).toEqual([{ after: 0 }]);
  });

  it('turns each page in turn and goes on past a page that fails', async () => {
    const { root, click, choose } = await withThumbnails();
    await click(0);
    await click(2, { shiftKey: true });
    root.backend.handle('rotate_page', (args, b) => {
      if (args.page === 1) throw 'Страница не повёрнута';
      return b.updateActive((v) => ({ ...v, revision: v.revision + 1, note: `повёрнута стр. ${Number(args.page) + 1}` }));
    });
    await choose(1, 'Повернуть против часовой');
    expect(root.backend.callsOf('rotate_page')).toEqual([
      { page: 0, delta: -90 },
      { page: 1, delta: -90 },
      { page: 2, delta: -90 },
    ]);
    expect(errorNotices()).toEqual(['Страница не повёрнута']);
    expect(notices()).toContain('повёрнута стр. 3');
  });

  it('deletes without a question, says how to bring the pages back, and refuses the only page', async () => {
    const { root, click, choose } = await withThumbnails(3);
    await click(0);
    await click(1, { shiftKey: true });
    root.backend.handle('delete_pages', (_, b) => b.updateActive((v) => ({ ...v, pageCount: 1, layout: v.layout + 1 })));
    await choose(0, /^Удалить страницы \(2\)/);
    expect(root.backend.callsOf('delete_pages')).toEqual([{ pages: [0, 1] }]);
    expect(root.backend.dialogCalls.filter((d) => d.kind === 'confirm')).toEqual([]);
    expect(notices()).toContain('Страницы удалены. Вернуть — Ctrl+Z');

    fireEvent.contextMenu(screen.getByRole('button', { name: 'Страница 1' }));
    expect((screen.getByRole('menuitem', { name: /Удалить страницу/ }) as HTMLButtonElement).disabled).toBe(true);
    act(() => {
      fireEvent.keyDown(screen.getByRole('button', { name: 'Страница 1' }), { key: 'Backspace' });
    });
    await settle();
    expect(errorNotices()).toEqual(['Нельзя удалить все страницы документа']);
    expect(root.backend.callsOf('delete_pages')).toHaveLength(1);
  });
});
