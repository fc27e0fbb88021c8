/** Blacking out every hit of a search, and the one-time hint after the first redaction. */
import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { makeWords } from '../../tests/mock/fixtures';
import type { MockFile } from '../../tests/mock/backend';
import { errorNotices, notices, settle, startRoot } from '../../tests/unit/root';
import { changedPageText, REDACTION_HINT } from './redactionFlows';
import { searchKey } from '../base/searchKey';

/** A document whose pages 1 and 3 hold the word "договор" once and twice. */
async function withHits() {
  const file: MockFile = {
    pageCount: 4,
    words: { 0: makeWords('договор поставки'), 1: makeWords('акт'), 2: makeWords('договор и договора'), 3: makeWords('счёт') },
  };
  const root = await startRoot({ '/d/отчёт.pdf': file });
  await root.open('/d/отчёт.pdf');
  // A redacted page loses its words, as the program's own search would see it.
  root.backend.handle('redact_areas', (args, b) => {
    file.words![Number(args.page)] = [];
    return b.updateActive((v) => ({ ...v, revision: v.revision + 1 }));
  });
  await root.menu('find');
  fireEvent.change(screen.getByRole('textbox', { name: 'Найти в документе' }), { target: { value: 'договор' } });
  await settle();
  return { root, file, redactAll: () => fireEvent.click(screen.getByRole('button', { name: /^Затереть найденное/ })) };
}

const summary = () => document.querySelector('.summary > span')?.textContent;

describe('redacting every hit', () => {
  it('asks first, blacks out the hits page by page with widened boxes, then searches again', async () => {
    const { root, redactAll } = await withHits();
    expect(summary()).toBe('1 из 3');
    root.backend.confirmAnswers.push(true);
    redactAll();
    await settle();
    expect(root.backend.dialogCalls.filter((d) => d.kind === 'confirm').map((d) => d.options)).toEqual([
      {
        message: 'Затереть все найденные места (3) по запросу «договор»? Текст удалится из документа; до сохранения можно отменить Ctrl+Z.',
        title: 'Затереть найденное',
        kind: 'warning',
        okLabel: 'Затереть',
        cancelLabel: 'Отмена',
      },
    ]);
    expect(root.backend.callsOf('page_text')).toEqual([{ page: 0 }, { page: 2 }]);
    // makeWords puts word i at x = 72 + 40 i, y = 720, 8 points a letter wide and 12 high.
    expect(root.backend.callsOf('redact_areas')).toEqual([
      { page: 0, areas: [[71.5, 719.5, 57, 13]] },
      { page: 2, areas: [[71.5, 719.5, 57, 13], [151.5, 719.5, 65, 13]] },
    ]);
    expect(notices().filter((n) => n === REDACTION_HINT)).toHaveLength(1);
    expect(summary()).toBe('Ничего не найдено');
  });

  it('does nothing unless the user agrees', async () => {
    const { root, redactAll } = await withHits();
    root.backend.confirmAnswers.push(false);
    redactAll();
    await settle();
    expect([root.backend.callsOf('page_text'), root.backend.callsOf('redact_areas')]).toEqual([[], []]);
  });

  it('shows a failing page and goes on with the next; the hint comes after the first success only', async () => {
    const { root, file, redactAll } = await withHits();
    root.backend.handle('page_text', (args) => {
      if (args.page === 0) throw 'Текст страницы не прочитан';
      return file.words![Number(args.page)];
    });
    root.backend.confirmAnswers.push(true);
    redactAll();
    await settle();
    expect(errorNotices()).toEqual(['Текст страницы не прочитан']);
    expect(root.backend.callsOf('redact_areas').map((a) => a.page)).toEqual([2]);
    expect(summary()).toBe('1 из 1');

    root.backend.handle('page_text', (args) => file.words![Number(args.page)]);
    root.backend.confirmAnswers.push(true);
    redactAll();
    await settle();
    expect(root.backend.callsOf('redact_areas').map((a) => a.page)).toEqual([2, 0]);
    expect(notices().filter((n) => n === REDACTION_HINT)).toHaveLength(1);
  });

  it('searches a page again when its words moved since the search, and blacks out where they are now', async () => {
    const { root, file, redactAll } = await withHits();
    // A word comes in front on page 3: the ids of the search point at other words now.
    file.words![2] = makeWords('новый договор и договора');
    root.backend.confirmAnswers.push(true);
    redactAll();
    await settle();
    expect(root.backend.callsOf('search').at(-2)).toEqual({ query: 'договор' });
    expect(root.backend.callsOf('redact_areas')).toEqual([
      { page: 0, areas: [[71.5, 719.5, 57, 13]] },
      { page: 2, areas: [[111.5, 719.5, 57, 13], [191.5, 719.5, 65, 13]] },
    ]);
    expect(errorNotices()).toEqual([]);
  });

  it('shows a page whose hits no longer hold after searching again, and goes on', async () => {
    const { root, file, redactAll } = await withHits();
    // The program's search answers what it found before the page changed.
    const hits = (await root.backend.invoke('search', { query: 'договор' })) as { hits: unknown[] };
    root.backend.handle('search', () => ({ query: 'договор', hits: hits.hits, pendingPages: [] }));
    file.words![0] = makeWords('акт поставки');
    root.backend.confirmAnswers.push(true);
    redactAll();
    await settle();
    expect(errorNotices()).toEqual([changedPageText(0)]);
    expect(root.backend.callsOf('redact_areas').map((a) => a.page)).toEqual([2]);
  });
});

describe('the search key', () => {
  it.each([
    ['Ёлка,', 'елка'],
    ['т.е.', 'те'],
    ['«Слово» — 2024 г.', 'слово2024г'],
    [' -—.,;:!?()\t', ''],
  ])('of %j is %j, as the program reads it', (text, key) => {
    expect(searchKey(text)).toBe(key);
  });
});
