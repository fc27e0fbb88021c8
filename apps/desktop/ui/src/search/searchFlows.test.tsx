/** The search of the active document: hits, stepping, searching again, and answers that come late. */
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { makeDocumentView } from '../../tests/mock/fixtures';
import { settle, startRoot } from '../../tests/unit/root';
import type { SearchHit, SearchResult } from '../commands';
import { searchFlows } from './searchFlows';
import { createStores } from '../state';

const hit = (page: number): SearchHit => ({ page, wordId: page, wordIds: [page], text: 'слово' });
const result = (query: string, pages: number[]): SearchResult => ({ query, hits: pages.map(hit), pendingPages: [] });

function setup(answer: (query: string) => SearchResult | Promise<SearchResult>) {
  const backend = new MockBackend().handle('search', (args) => answer(String(args.query))).install();
  const stores = createStores();
  stores.documents.dispatch({ type: 'viewReplaced', view: makeDocumentView({ pageCount: 10 }) });
  const flows = searchFlows(stores);
  const state = () => stores.search.getState();
  const scrolledTo = () => stores.view.getState().scrollRequest;
  return { backend, stores, flows, state, scrolledTo };
}

describe('the search state', () => {
  it('jumps to the first hit and steps around both ends, bringing each hit into view', async () => {
    const { flows, state, scrolledTo, stores } = setup((q) => result(q, [0, 2, 4, 6, 8]));
    await flows.setQuery('договор');
    expect(scrolledTo()).toEqual({ page: 0, wordId: 0 });
    flows.step(-1);
    expect(state().index).toBe(4);
    flows.step(1);
    expect(state().index).toBe(0);
    flows.goToHit(-6);
    expect(state().index).toBe(4);
    expect(scrolledTo()).toEqual({ page: 8, wordId: 8 });
    expect(stores.documents.getState().activeView?.page).toBe(8);
  });

  it('clears the result for a query of blanks without asking the program', async () => {
    const { flows, state, backend } = setup((q) => result(q, [1]));
    await flows.setQuery('  ');
    expect([state().query, state().result, backend.callsOf('search')]).toEqual(['  ', null, []]);
  });

  it('searches again without jumping, keeping the index within the hits left', async () => {
    let pages = [0, 1, 2, 3];
    const { flows, state, scrolledTo, stores } = setup((q) => result(q, pages));
    await flows.setQuery('слово');
    flows.goToHit(3);
    pages = [0, 1];
    stores.view.dispatch({ type: 'scrolled' });
    flows.repeat();
    await settle();
    expect(state().index).toBe(1);
    expect(scrolledTo()).toBeNull();
  });

  it('drops the answer to an older query and to one sent before the search was cleared', async () => {
    const answers = new Map<string, (r: SearchResult) => void>();
    const { flows, state } = setup((q) => new Promise((resolve) => answers.set(q, resolve)));
    const first = flows.setQuery('ст');
    const second = flows.setQuery('стол');
    await settle();
    answers.get('стол')!(result('стол', [5]));
    await second;
    answers.get('ст')!(result('ст', [1, 2, 3]));
    await first;
    expect(state().result?.query).toBe('стол');

    const third = flows.setQuery('стул');
    flows.clear();
    await settle();
    answers.get('стул')!(result('стул', [7]));
    await third;
    expect(state().result).toBeNull();
  });

  it('keeps the previous result and says why when a search fails', async () => {
    let fail = false;
    const { flows, state, stores } = setup((q) => {
      if (fail) throw 'Файл не открыт';
      return result(q, [1]);
    });
    await flows.setQuery('а');
    fail = true;
    await flows.setQuery('аб');
    expect(state().result?.query).toBe('а');
    expect(stores.notices.getState().items).toMatchObject([{ text: 'Файл не открыт', kind: 'error' }]);
  });
});

describe('typing into the search field', () => {
  it('sends every query at once and keeps the hits of the newest when an older answer comes last', async () => {
    const root = await startRoot({ '/d/опись.pdf': { pageCount: 3 } });
    await root.open('/d/опись.pdf');
    let answerFirst!: () => void;
    root.backend.handle('search', (args) => {
      const query = String(args.query);
      const found = (pages: number[]) => ({ query, pendingPages: [], hits: pages.map((page) => ({ ...hit(page), text: query })) });
      return query === 'ст' ? new Promise((resolve) => (answerFirst = () => resolve(found([0, 1, 2])))) : found([2]);
    });
    await root.menu('find');
    const field = screen.getByRole('textbox', { name: 'Найти в документе' });
    fireEvent.change(field, { target: { value: 'ст' } });
    fireEvent.change(field, { target: { value: 'стол' } });
    await settle();
    expect(root.backend.callsOf('search')).toEqual([{ query: 'ст' }, { query: 'стол' }]);

    const shown = () => [...document.querySelectorAll('.sidebar .hit')].map((h) => h.textContent);
    const summary = () => document.querySelector('.sidebar .summary > span')?.textContent;
    expect([shown(), summary()]).toEqual([['стр. 3стол'], '1 из 1']);
    act(() => answerFirst());
    await settle();
    expect([shown(), summary(), (field as HTMLInputElement).value]).toEqual([['стр. 3стол'], '1 из 1', 'стол']);
    expect(root.backend.callsOf('set_page')).toEqual([{ page: 2 }]);
  });
});
