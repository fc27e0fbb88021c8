import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import type { SearchHit, SearchResult } from '../commands';
import { useSearch } from './useSearch';

const hit = (page: number): SearchHit => ({ page, wordId: page, wordIds: [page], text: 'слово' });
const result = (query: string, pages: number[]): SearchResult => ({ query, hits: pages.map(hit), pendingPages: [] });

function setup(answer: (query: string) => SearchResult | Promise<SearchResult>) {
  const backend = new MockBackend().handle('search', (args) => answer(String(args.query))).install();
  const shown = vi.fn();
  const notify = vi.fn();
  const hook = renderHook(() => useSearch(shown, notify));
  return { backend, shown, notify, hook, search: () => hook.result.current };
}

describe('the search state', () => {
  it('jumps to the first hit and steps around both ends', async () => {
    const { search, shown } = setup((q) => result(q, [0, 2, 4, 6, 8]));
    await act(() => search().setQuery('договор'));
    expect(shown).toHaveBeenLastCalledWith(hit(0));
    act(() => search().step(-1));
    expect(search().index).toBe(4);
    act(() => search().step(1));
    expect(search().index).toBe(0);
    act(() => search().goToHit(-6));
    expect(search().index).toBe(4);
    expect(shown).toHaveBeenLastCalledWith(hit(8));
  });

  it('clears the result for a query of blanks without asking the program', async () => {
    const { search, backend } = setup((q) => result(q, [1]));
    await act(() => search().setQuery('  '));
    expect([search().query, search().result, backend.callsOf('search')]).toEqual(['  ', null, []]);
  });

  it('searches again without jumping, keeping the index within the hits left', async () => {
    let pages = [0, 1, 2, 3];
    const { search, shown } = setup((q) => result(q, pages));
    await act(() => search().setQuery('слово'));
    act(() => search().goToHit(3));
    pages = [0, 1];
    shown.mockClear();
    await act(async () => {
      search().repeat();
      await Promise.resolve();
    });
    expect(search().index).toBe(1);
    expect(shown).not.toHaveBeenCalled();
  });

  it('drops the answer to an older query and to one sent before the search was cleared', async () => {
    const answers = new Map<string, (r: SearchResult) => void>();
    const { search } = setup((q) => new Promise((resolve) => answers.set(q, resolve)));
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = search().setQuery('ст');
      second = search().setQuery('стол');
    });
    await act(async () => {
      answers.get('стол')!(result('стол', [5]));
      await second;
      answers.get('ст')!(result('ст', [1, 2, 3]));
      await first;
    });
    expect(search().result?.query).toBe('стол');
    let third!: Promise<void>;
    act(() => {
      third = search().setQuery('стул');
      search().clear();
    });
    await act(async () => {
      answers.get('стул')!(result('стул', [7]));
      await third;
    });
    expect(search().result).toBeNull();
  });

  it('keeps the previous result and says why when a search fails', async () => {
    let fail = false;
    const { search, notify } = setup((q) => {
      if (fail) throw 'Файл не открыт';
      return result(q, [1]);
    });
    await act(() => search().setQuery('а'));
    fail = true;
    await act(() => search().setQuery('аб'));
    expect(search().result?.query).toBe('а');
    expect(notify).toHaveBeenCalledWith('Файл не открыт', 'error');
  });
});
