/** How the page selection and the redaction mode follow the active view. */
import { describe, expect, it } from 'vitest';
import { makeDocumentView } from '../../tests/mock/fixtures';
import { viewStore, type ViewAction } from './view';

const shown = (id: number, layout: number, page: number): ViewAction => ({
  type: 'activeViewChanged',
  view: makeDocumentView({ id, layout, page, pageCount: 9 }),
});

function after(...actions: ViewAction[]) {
  const store = viewStore.create();
  actions.forEach(store.dispatch);
  const { selectedPages, redactMode } = store.getState();
  return { selectedPages, redactMode };
}

describe('the view store', () => {
  it.each([
    ['a document selects its current page', [shown(1, 1, 2)], [2], false],
    ['a single selection follows the current page', [shown(1, 1, 2), shown(1, 1, 5)], [5], false],
    [
      'a selection of several pages survives page changes',
      [shown(1, 1, 2), { type: 'pagesSelected', pages: [2, 3, 4] }, shown(1, 1, 7)],
      [2, 3, 4],
      false,
    ],
    [
      'a new layout selects the current page again',
      [shown(1, 1, 2), { type: 'pagesSelected', pages: [2, 3] }, shown(1, 2, 2)],
      [2],
      false,
    ],
    ['redaction stays on for the same document', [shown(1, 1, 0), { type: 'redactionToggled' }, shown(1, 2, 1)], [1], true],
    [
      'another document ends redaction and the selection',
      [shown(1, 1, 0), { type: 'redactionToggled' }, { type: 'pagesSelected', pages: [0, 1] }, shown(2, 1, 4)],
      [4],
      false,
    ],
    [
      'no document selects nothing',
      [shown(1, 1, 3), { type: 'redactionToggled' }, { type: 'activeViewChanged', view: null }],
      [],
      false,
    ],
  ] as Array<[string, ViewAction[], number[], boolean]>)('%s', (_, actions, selectedPages, redactMode) => {
    expect(after(...actions)).toEqual({ selectedPages, redactMode });
  });
});
