/** Citations that lead to pages and words, and proposals applied, rejected and carried out. */
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Action, Item, Locus, ProposalState } from '../commands';
import { makeProposal } from '../../tests/mock/assistant';
import type { MockBackend } from '../../tests/mock/backend';
import { makeWords } from '../../tests/mock/fixtures';
import { feedLines, startAssistant } from '../../tests/unit/assistant';
import { dialogTitle, errorNotices, notices, settle, withClipboardAndPictures } from '../../tests/unit/root';

const clipboard = withClipboardAndPictures();

const WORDS = { 0: makeWords('Сумма: 100 000 руб.'), 1: makeWords('Срок поставки 10 дней') };

/** The assistant with a finished turn that answered `text` and left `items` before its answer. */
async function answered(text: string, loci: Record<string, Locus> = {}, items: Item[] = [], pageCount = 3) {
  const started = await startAssistant({}, { pageCount, words: { ...WORDS } });
  await started.send('Вопрос');
  act(() => started.ai.finish(started.ai.chat.id, text, loci, items));
  await settle();
  return started;
}

const withProposal = (proposal: ProposalState, pageCount = 3) => answered('Готово', {}, [{ kind: 'proposal', proposal }], pageCount);
const marked = () => [...document.querySelectorAll<HTMLElement>('.word.hit')].map((w) => `${w.closest<HTMLElement>('.page-slot')!.dataset.page}:${w.dataset.id}`);
const button = (name: string | RegExp) => screen.getByRole('button', { name });

describe('citations', () => {
  it('a block citation goes to the place of its locus and marks exactly its words', async () => {
    const { backend } = await answered('Сумма [стр. 2, b3]', { b3: { page: 0, wordIds: [1, 2] } });
    const before = backend.callsOf('set_page').length;
    fireEvent.click(button('стр. 2'));
    await settle();
    expect(backend.callsOf('set_page').slice(before)).toEqual([{ page: 0 }]);
    expect(marked()).toEqual(['0:1', '0:2']);
  });

  it.each([
    ['a block without a locus goes to its page and marks nothing', '[стр. 2, b9]', [{ page: 1 }]],
    ['a block without a locus or a page does nothing', '[b9]', []],
    ['a change in a document chat does nothing', '[изм. 2]', []],
    ['a page citation goes to the page', '[стр. 3]', [{ page: 2 }]],
  ])('%s', async (_, text, pages) => {
    const { backend } = await answered(`Ответ ${text}`);
    const before = backend.callsOf('set_page').length;
    fireEvent.click(document.querySelector('.ai-msg.assistant .cite')!);
    await settle();
    expect(backend.callsOf('set_page').slice(before)).toEqual(pages);
    expect(marked()).toEqual([]);
  });

  it('copies an answer without its citations and says nothing', async () => {
    await answered('Итог   [стр. 1]\nСрок [б7; изм. 2] — 10 дней');
    fireEvent.click(button('Копировать ответ'));
    await settle();
    expect(clipboard.texts).toEqual(['Итог\nСрок — 10 дней']);
    expect(notices()).toEqual([]);
  });

  it('keeps model text as text', async () => {
    await answered('<img src=x onerror=alert(1)> **<b>жирно</b>**');
    expect(document.querySelector('.ai-msg.assistant img')).toBeNull();
    expect(document.querySelector('.ai-msg.assistant .ai-p b')?.textContent).toBe('<b>жирно</b>');
  });
});

describe('edit proposals', () => {
  const edits = makeProposal(
    [
      { old: '100 000', new: '200 000', page: 0, wordIds: [1, 2], reason: 'по допсоглашению' },
      { old: 'руб.', new: '', page: 0, wordIds: [3] },
    ],
    { missing: ['НДС'] },
  );

  it('applies the chosen edits in one step and reports the skipped ones', async () => {
    const { backend, ai } = await withProposal(edits);
    expect(feedLines().at(-2)).toBe('ai-card proposal open: Предложено правок: 2100 000 200 000по допсоглашениюстр. 1руб. (удалить)стр. 1Не найдено в документе: НДСОтклонитьПрименить все');
    backend.handle('ai_apply_edits', (args, b) => ({
      view: b.updateActive((v) => ({ ...v, revision: v.revision + 1, canUndo: true })),
      chat: ai.change(String(args.chat), (c) => ({
        items: c.items.map((i) => (i.kind === 'proposal' ? { ...i, proposal: { ...i.proposal, status: 'applied', applied: 1 } } : i)),
      })),
      applied: 1,
      skipped: ['«руб.» на стр. 1: слово изменилось', 'стр. 1: нет шрифта', '«x»: слова не найдены', 'четвёртый'],
    }));
    fireEvent.click(button('Применить все'));
    await settle();
    expect(backend.callsOf('ai_apply_edits')).toEqual([{ doc: 0, chat: ai.chat.id, proposal: 'p1', selected: [0, 1] }]);
    expect(notices()).toContain('Применено правок: 1, пропущено 4. Отменить разом — Ctrl+Z');
    expect(errorNotices()).toEqual(['Пропущено: «руб.» на стр. 1: слово изменилось; стр. 1: нет шрифта; «x»: слова не найдены']);
    expect(document.querySelector('.ai-card')?.className).toBe('ai-card proposal applied');
    expect(document.querySelector('.ai-card')?.textContent).toContain('Применено правок: 1');
    expect(document.querySelector('.ai-card')?.textContent).toContain('Отменить все эти правки разом — Ctrl+Z.');
  });

  /** The proposal with its two edits applied, as the program answers: the edits counted. */
  async function appliedTwo() {
    const started = await withProposal(edits);
    started.backend.handle('ai_apply_edits', (args, b) => ({
      view: b.updateActive((v) => ({ ...v, edits: v.edits + 2, canUndo: true, modified: true })),
      chat: started.ai.change(String(args.chat), (c) => ({
        items: c.items.map((i) => (i.kind === 'proposal' ? { ...i, proposal: { ...i.proposal, status: 'applied', applied: 2 } } : i)),
      })),
      applied: 2,
      skipped: [],
    }));
    fireEvent.click(button('Применить все'));
    await settle();
    return started;
  }
  const unsaved = (n: number) => (_: unknown, b: MockBackend) => b.updateActive((v) => ({ ...v, edits: n, canUndo: n > 0 }));
  const card = () => [document.querySelector('.ai-card')?.className, document.querySelector('.ai-card-head')?.textContent];

  it('shows applied edits as undone once an undo takes them back, and not before', async () => {
    const { root, backend } = await appliedTwo();
    expect(card()).toEqual(['ai-card proposal applied', 'Применено правок: 2']);
    // A word edited by hand after them is taken back first: the proposal's edits stay.
    backend.updateActive((v) => ({ ...v, edits: 3 }));
    backend.handle('undo', unsaved(2));
    await root.menu('undo');
    expect(card()).toEqual(['ai-card proposal applied', 'Применено правок: 2']);
    backend.handle('undo', unsaved(0));
    await root.menu('undo');
    expect(card()).toEqual(['ai-card proposal undone', 'Правки отменены: 2']);
    expect(document.querySelector('.ai-card')?.textContent).not.toContain('Отменить все эти правки разом');
  });

  it('keeps applied edits applied once the document is saved', async () => {
    const { root, backend } = await appliedTwo();
    await root.menu('save');
    backend.updateActive((v) => ({ ...v, edits: 1, canUndo: true, modified: true }));
    backend.handle('undo', unsaved(0));
    await root.menu('undo');
    expect(backend.callsOf('undo')).toHaveLength(1);
    expect(card()).toEqual(['ai-card proposal applied', 'Применено правок: 2']);
  });

  it('applies only the items left chosen, and nothing with none', async () => {
    const { backend } = await withProposal(edits);
    fireEvent.click(screen.getByRole('checkbox', { name: '100 000' }));
    expect(button('Применить выбранные (1)')).toHaveProperty('disabled', false);
    fireEvent.click(screen.getByRole('checkbox', { name: 'руб.' }));
    expect(button('Применить выбранные (0)')).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'руб.' }));
    backend.handle('ai_apply_edits', () => {
      throw 'Откройте вкладку документа, к которому относятся правки';
    });
    fireEvent.click(button('Применить выбранные (1)'));
    await settle();
    expect(backend.callsOf('ai_apply_edits').map((a) => a.selected)).toEqual([[1]]);
    expect(errorNotices()).toEqual(['Откройте вкладку документа, к которому относятся правки']);
    expect(document.querySelector('.busy-dot')).toBeNull();
  });

  it('goes to an item’s page, and rejects, silently when the program fails', async () => {
    const { backend } = await withProposal(edits);
    fireEvent.click(screen.getAllByRole('button', { name: 'стр. 1' })[0]);
    await settle();
    expect(marked()).toEqual(['0:1', '0:2']);
    const working = backend.callsOf('ai_reject').length;
    backend.handle('ai_reject', () => {
      throw 'сбой';
    });
    fireEvent.click(button('Отклонить'));
    await settle();
    expect([working, errorNotices(), document.querySelector('.ai-card')?.className]).toEqual([0, [], 'ai-card proposal open']);
  });

  it('shows a rejected proposal dimmed, without its buttons', async () => {
    await withProposal(edits);
    fireEvent.click(button('Отклонить'));
    await settle();
    expect(document.querySelector('.ai-card')?.className).toBe('ai-card proposal rejected');
    expect(document.querySelector('.ai-card')?.textContent).toContain('Правки отклонены');
    expect(screen.queryByRole('button', { name: 'Отклонить' })).toBeNull();
  });

  it('shows a proposal that comes during a turn read-only, and applies nothing on its own', async () => {
    const { backend, send, event } = await startAssistant();
    await send('Исправь');
    await event({ type: 'delta', text: 'Готовлю' });
    await event({ type: 'proposal', proposal: edits });
    expect(document.querySelector('.ai-card')?.textContent).toBe('Предложено правок: 2100 000 200 000по допсоглашениюстр. 1руб. (удалить)стр. 1Не найдено в документе: НДС');
    expect(screen.queryByRole('checkbox')).toBeNull();
    expect(backend.callsOf('ai_apply_edits')).toEqual([]);
  });
});

/** The mock's pages as labels that follow insertions, moves and deletions; rotations by label. */
function modelPages(backend: MockBackend, count: number) {
  let pages = Array.from({ length: count }, (_, i) => String(i + 1));
  const rotations: Record<string, number> = {};
  const changed = () => backend.updateActive((v) => ({ ...v, pageCount: pages.length, layout: v.layout + 1, revision: v.revision + 1 }));
  backend
    .handle('insert_blank_page', (args) => {
      pages.splice(args.after === null ? 0 : Number(args.after) + 1, 0, 'пустая');
      return changed();
    })
    .handle('delete_pages', (args) => {
      const gone = new Set(args.pages as number[]);
      pages = pages.filter((_, i) => !gone.has(i));
      return changed();
    })
    .handle('reorder_pages', (args) => {
      pages = (args.order as number[]).map((i) => pages[i]);
      return changed();
    })
    .handle('rotate_page', (args) => {
      const label = pages[Number(args.page)];
      rotations[label] = (rotations[label] ?? 0) + Number(args.delta);
      return changed();
    });
  return { pages: () => pages, rotations };
}

const act_ = (kind: Action['kind'], fields: Partial<Action> = {}, item: Partial<ProposalState['items'][number]> = {}) => ({
  old: `действие ${kind}`,
  ...item,
  action: { kind, pages: [], to: null, degrees: null, ...fields },
});

describe('page actions of a proposal', () => {
  it.each([
    ['insert goes before delete, and the deletion still finds its page', 3,
      [act_('delete_pages', { pages: [2] }), act_('insert_blank_page', { to: 0 })], ['1', 'пустая', '2'], 2],
    ['a move whose target moves goes to the front', 4, [act_('move_pages', { pages: [2, 1], to: 2 })], ['2', '3', '1', '4'], 1],
    ['a move goes in front of its target', 4, [act_('move_pages', { pages: [3], to: 1 })], ['1', '4', '2', '3'], 1],
    ['a move without a target goes to the end', 4, [act_('move_pages', { pages: [0] })], ['2', '3', '4', '1'], 1],
    ['a move after an insertion moves the pages it meant', 3,
      [act_('move_pages', { pages: [2], to: 0 }), act_('insert_blank_page', { to: null })], ['пустая', '3', '1', '2'], 2],
    ['deleting every page is refused and not counted', 3, [act_('delete_pages', { pages: [0, 1, 2] })], ['1', '2', '3'], 0],
    ['a blank page after no page is not counted', 3, [act_('insert_blank_page', { to: 7 })], ['1', '2', '3'], 0],
  ])('%s', async (_, count, items, after, done) => {
    const { backend } = await withProposal(makeProposal(items), count);
    const pages = modelPages(backend, count);
    fireEvent.click(button('Выполнить все'));
    await settle();
    expect(pages.pages()).toEqual(after);
    expect(backend.callsOf('ai_mark_applied').map((a) => a.applied)).toEqual([done]);
    expect(notices()).toContain(`Выполнено действий: ${done} из ${items.length}. Отменить — Ctrl+Z по шагам`);
  });

  it('turns pages by their degrees or by 90, and shows a failure and goes on', async () => {
    const { backend } = await withProposal(
      makeProposal([act_('rotate_pages', { pages: [0, 2] }), act_('rotate_pages', { pages: [1], degrees: 180 }), act_('delete_pages', { pages: [0] })]),
    );
    const pages = modelPages(backend, 3);
    backend.handle('delete_pages', () => {
      throw 'Страницы не удалены';
    });
    fireEvent.click(button('Выполнить все'));
    await settle();
    expect(pages.rotations).toEqual({ '1': 90, '3': 90, '2': 180 });
    expect(errorNotices()).toEqual(['Страницы не удалены']);
    expect(notices()).toContain('Выполнено действий: 2 из 3. Отменить — Ctrl+Z по шагам');
    expect(document.querySelector('.ai-card')?.textContent).toContain('Выполнено действий: 2');
    expect(document.querySelector('.ai-card')?.textContent).toContain('Отменить — Ctrl+Z, по шагам.');
  });

  it('blacks out words that still read the text, and skips words that changed', async () => {
    const proposal = makeProposal([
      act_('redact', { pages: [0] }, { old: 'Затереть «100 000»', page: 0, wordIds: [1, 2] }),
      act_('redact', { pages: [1] }, { old: 'Затереть «Срок»', page: 1, wordIds: [2] }),
    ]);
    const { backend } = await withProposal(proposal);
    backend.handle('redact_areas', (_, b) => b.updateActive((v) => ({ ...v, revision: v.revision + 1 })));
    fireEvent.click(button('Выполнить все'));
    await settle();
    // makeWords puts word i at x = 72 + 40 i, y = 720, 8 points a letter wide and 12 high.
    expect(backend.callsOf('redact_areas')).toEqual([{ page: 0, areas: [[111.5, 719.5, 25, 13], [151.5, 719.5, 25, 13]] }]);
    expect(errorNotices()).toEqual(['«Срок»: слова изменились']);
    expect(backend.callsOf('ai_mark_applied').map((a) => a.applied)).toEqual([1]);
  });

  it('prints, opens the scan and the password dialog, and extracts the pages it names', async () => {
    const { backend } = await withProposal(
      makeProposal([act_('protect'), act_('print'), act_('extract_pages', { pages: [1] })]),
    );
    backend.handle('print_document', () => null).handle('extract_pages', (args) => args.path);
    backend.saveAnswers.push('/d/стр2.pdf');
    fireEvent.click(button('Выполнить все'));
    await settle();
    expect(backend.callsOf('extract_pages')).toEqual([{ pages: [1], path: '/d/стр2.pdf' }]);
    expect(backend.callsOf('print_document')).toHaveLength(1);
    expect(dialogTitle()).toBe('Пароль на открытие');
    expect(backend.callsOf('ai_mark_applied').map((a) => a.applied)).toEqual([3]);
  });
});
