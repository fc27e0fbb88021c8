/** Word editing through the root: picking, the editor, submitting, style changes, leaving, deleting. */
import { fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MockBackend, type MockFile } from '../../tests/mock/backend';
import { makeDocumentView, makeWord } from '../../tests/mock/fixtures';
import { errorNotices, loadPicturesAtOnce, notices, settle, startRoot, stubPictures, viewHeight } from '../../tests/unit/root';
import type { FontFace, PageWord } from '../commands';
import { createStores } from '../state';
import { navigationFlows } from '../state/navigationFlows';
import { LINE_WAIT_MS, wordEditingFlows } from './wordEditingFlows';

let restorePictures: () => void;
beforeEach(() => {
  restorePictures = loadPicturesAtOnce();
});
afterEach(() => restorePictures());

const FACES: FontFace[] = [
  { id: 'serif-r', label: 'Serif', family: 'serif', bold: false, italic: false },
  { id: 'serif-b', label: 'Serif Bold', family: 'serif', bold: true, italic: false },
  { id: 'sans-r', label: 'Sans', family: 'sans', bold: false, italic: false },
];

const INK = { faceId: 'serif-r', size: 11, color: '#202020', underline: false, strike: false, similarity: 0.9 };

async function withWords(words: PageWord[], note: string | null = null) {
  const file: MockFile = { pageCount: 2, words: { 0: words } };
  const root = await startRoot({ '/d/акт.pdf': file }, { setup: (b) => b.handle('font_catalog', () => FACES) });
  if (note) {
    const replace = root.backend['handlers'].get('replace_word')!;
    root.backend.handle('replace_word', (args, b) => ({ ...(replace(args, b) as object), note }));
  }
  await root.open('/d/акт.pdf');
  await settle();
  return root;
}

const box = (id: number) => document.querySelector<HTMLElement>(`.page-slot[data-page="0"] .word[data-id="${id}"]`)!;
const field = () => document.querySelector<HTMLInputElement>('.word-input');

async function click(element: Element) {
  fireEvent.mouseDown(element, { button: 0, clientX: 1, clientY: 1 });
  fireEvent.mouseUp(window, { button: 0, clientX: 1, clientY: 1 });
  await settle();
}

// Settles until the editor has closed, at most as long as editing waits for the replaced word's
// line (its band is drawn in an animation frame before the new view comes).
async function settleUntilClosed() {
  const end = performance.now() + LINE_WAIT_MS + 200;
  do await settle(5);
  while (field() !== null && performance.now() < end);
}

async function type(text: string, key = 'Enter') {
  fireEvent.change(field()!, { target: { value: text } });
  fireEvent.keyDown(field()!, { key });
  if (key === 'Enter') await settleUntilClosed();
  else await settle();
}

describe('picking a word', () => {
  it.each([
    ['with its reason', { text: 'акт', whyNot: 'шрифт без таблицы' }, 'Слово «акт» нельзя править: шрифт без таблицы'],
    ['without a text', { text: '', whyNot: 'нет глифов' }, 'Слово «?» нельзя править: нет глифов'],
    ['without a reason', { text: 'акт', whyNot: null }, 'Слово нельзя править'],
  ])('a locked word %s only says why', async (_, fields, text) => {
    const backend = new MockBackend().install();
    const stores = createStores();
    wordEditingFlows(stores).pick(0, makeWord(0, 'x', { ...fields, editable: false }));
    expect([stores.documents.getState().lastAction, stores.editing.getState().word, backend.calls]).toEqual([text, null, []]);
  });

  it('a click on a locked word box only says why', async () => {
    const root = await withWords([makeWord(0, 'акт', { editable: false, whyNot: 'шрифт без таблицы' })]);
    const calls = root.backend.calls.length;
    await click(box(0));
    expect([notices(), root.backend.calls.slice(calls), field()]).toEqual([['Слово «акт» нельзя править: шрифт без таблицы'], [], null]);
  });

  it('makes the page current, opens the editor with the text selected and seeds the style', async () => {
    const root = await withWords([makeWord(0, 'Договор', { ocr: true, style: INK })]);
    const before = root.backend.callsOf('set_page').length;
    await click(box(0));
    expect(root.backend.callsOf('set_page').slice(before)).toEqual([{ page: 0 }]);
    const input = field()!;
    expect([input.value, document.activeElement === input, input.selectionStart, input.selectionEnd]).toEqual(['Договор', true, 0, 7]);
    // The edited word has no box while the editor stands there; the layer is then announced.
    expect(box(0)).toBeNull();
    expect(document.querySelector('.word-layer')?.getAttribute('aria-hidden')).toBeNull();
    expect(screen.getByRole('tab', { name: 'Текст' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole('combobox', { name: 'Семейство шрифта' })).toHaveProperty('value', 'serif');
    await type('Акт');
    expect(root.backend.callsOf('replace_word')).toEqual([
      { wordId: 0, text: 'Акт', face: 'serif-r', style: { face: 'serif-r', size: 11, color: '#202020', underline: false, strike: false }, page: 0 },
    ]);
  });
});

describe('submitting', () => {
  it.each([
    ['a changed text', 'Акт', null, '«Договор» → «Акт»'],
    ['an unchanged text, which is still sent', 'Договор', null, '«Договор»'],
    ['with the note of the answer', 'Акт', 'шрифт заменён похожим', '«Договор» → «Акт», шрифт заменён похожим'],
  ])('%s', async (_, text, note, notice) => {
    const root = await withWords([makeWord(0, 'Договор')], note);
    await click(box(0));
    await type(`  ${text} `);
    const sent = root.backend.calls.filter((c) => c.command === 'set_page' || c.command === 'replace_word').slice(-2);
    expect(sent).toEqual([
      { command: 'set_page', args: { page: 0 } },
      { command: 'replace_word', args: { wordId: 0, text, face: null, style: {}, page: 0 } },
    ]);
    expect(notices()).toEqual([notice]);
    expect(field()).toBeNull();
  });

  it('a text of blanks, Escape, and a second Enter send nothing', async () => {
    const root = await withWords([makeWord(0, 'Договор'), makeWord(1, 'поставки')]);
    await click(box(0));
    await type('   ');
    await click(box(1));
    fireEvent.keyDown(field()!, { key: 'Escape' });
    await settle();
    expect([root.backend.callsOf('replace_word'), field()]).toEqual([[], null]);

    root.backend.delay('replace_word', 50);
    await click(box(0));
    fireEvent.keyDown(field()!, { key: 'Enter' });
    fireEvent.keyDown(field()!, { key: 'Enter' });
    await settle(80);
    expect(root.backend.callsOf('replace_word')).toHaveLength(1);
  });

  it('a failure is shown and ends editing', async () => {
    const root = await withWords([makeWord(0, 'Договор')]);
    root.backend.handle('replace_word', () => {
      throw 'Слово не помещается в строку';
    });
    await click(box(0));
    await type('Соглашение');
    expect([errorNotices(), field()]).toEqual([['Слово не помещается в строку'], null]);
  });
});

describe('the page pictures after a word command', () => {
  /** The version in each page slot's picture address, in page order. */
  const pictureVersions = () =>
    [...document.querySelectorAll<HTMLImageElement>('.page-slot img.page')].map((img) => new URL(img.src).searchParams.get('v'));

  it('only the page of the words gets a new picture, until a command changes the whole document', async () => {
    const tall = viewHeight(4000);
    try {
      const file: MockFile = { pageCount: 3, words: { 0: [makeWord(0, 'Договор'), makeWord(1, 'поставки')] } };
      const root = await startRoot({ '/d/акт.pdf': file });
      await root.open('/d/акт.pdf');
      await settle();
      const opened = pictureVersions();
      expect(opened).toHaveLength(3);
      await click(box(0));
      await type('Акт');
      const replaced = pictureVersions();
      expect(replaced.slice(1)).toEqual(opened.slice(1));
      expect(replaced[0]).not.toBe(opened[0]);

      await click(box(1));
      fireEvent.click(screen.getByRole('button', { name: 'Удалить слово' }));
      await settle();
      const deleted = pictureVersions();
      expect(deleted.slice(1)).toEqual(opened.slice(1));
      expect(deleted[0]).not.toBe(replaced[0]);

      await root.menu('undo');
      const undone = pictureVersions();
      expect(undone.every((v) => v === undone[0] && !opened.includes(v) && v !== deleted[0])).toBe(true);
    } finally {
      tall();
    }
  });
});

describe('the line of a replaced word', () => {
  const band = (address: string) => address.includes('/band/');
  async function submitWatched(loadBand: boolean) {
    restorePictures();
    const seen: string[] = [];
    restorePictures = stubPictures({ seen: (address) => seen.push(address), load: (address) => loadBand || !band(address) });
    const root = await withWords([makeWord(0, 'Договор', { y: 700, h: 12 })]);
    await click(box(0));
    const before = seen.length;
    fireEvent.change(field()!, { target: { value: 'Акт' } });
    fireEvent.keyDown(field()!, { key: 'Enter' });
    await settleUntilClosed();
    return { root, fetched: seen.slice(before), seen, before };
  }

  it('is fetched as a band of the new picture before that picture, and editing ends once it is drawn', async () => {
    const { fetched, seen, before } = await submitWatched(true);
    const bands = fetched.filter(band);
    expect(bands).toHaveLength(1);
    // Rows of the 800 px picture of an A4 page around the word's box, at the picture's new version.
    const newPicture = fetched.findIndex((address) => address.includes('/page/0/0/800?v=0%3A1%3A2%3A0'));
    expect(bands[0]).toMatch(/\/band\/0\/0\/800\/\d+\/\d+\?v=0%3A1%3A2%3A0$/);
    expect(newPicture).toBeGreaterThan(fetched.indexOf(bands[0]));
    expect([notices(), field()]).toEqual([['«Договор» → «Акт»'], null]);
    // Once the band has left, the page neither asks for its old picture again nor for a band.
    await settle(50);
    const later = seen.slice(before);
    expect([later.filter(band).length, later.some((address) => address.includes('/page/0/0/800?v=0%3A1%3A1%3A0'))]).toEqual([1, false]);
  });

  it('that never loads holds editing only for a while', async () => {
    const { fetched } = await submitWatched(false);
    expect(fetched.filter(band)).toHaveLength(1);
    expect([notices(), field()]).toEqual([['«Договор» → «Акт»'], null]);
  });
});

describe('the style from the inspector', () => {
  it('is sent at once with the typed text, and editing goes on with the word that comes back', async () => {
    const root = await withWords([makeWord(0, 'Договор', { ocr: true, style: INK })], 'начертание подобрано');
    await click(box(0));
    fireEvent.change(field()!, { target: { value: 'Акт' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Семейство шрифта' }), { target: { value: 'sans' } });
    await settle();
    expect(root.backend.callsOf('replace_word').at(-1)).toEqual({
      wordId: 0,
      text: 'Акт',
      face: 'sans-r',
      style: { face: 'sans-r', size: 11, color: '#202020', underline: false, strike: false },
      page: 0,
    });
    expect([field()?.value, notices()]).toEqual(['Акт', ['начертание подобрано']]);

    fireEvent.click(screen.getByRole('button', { name: 'Ч' }));
    await settle();
    expect(root.backend.callsOf('replace_word').at(-1)?.style).toMatchObject({ face: 'sans-r', underline: true });
    expect(field()).not.toBeNull();
  });

  it('only changes the style while no word is edited', async () => {
    const stores = createStores();
    const backend = new MockBackend().install();
    const flows = wordEditingFlows(stores);
    await flows.changeStyle({ size: 14 });
    expect([stores.editing.getState().style, backend.calls]).toEqual([{ size: 14 }, []]);
  });
});

describe('leaving the editor', () => {
  it.each([
    ['a changed text is submitted', 'Акт', 1],
    ['the old text ends editing without a command', 'Договор', 0],
    ['a blank text ends editing without a command', '  ', 0],
  ])('%s', async (_, text, sent) => {
    const root = await withWords([makeWord(0, 'Договор')]);
    await click(box(0));
    fireEvent.change(field()!, { target: { value: text } });
    fireEvent.mouseDown(document.body, { button: 0 });
    await settleUntilClosed();
    expect([root.backend.callsOf('replace_word').length, field()]).toEqual([sent, null]);
  });

  it('a press in the inspector or a popup menu keeps the editor open', async () => {
    await withWords([makeWord(0, 'Договор')]);
    await click(box(0));
    fireEvent.mouseDown(screen.getByRole('complementary', { name: 'Инспектор' }), { button: 0 });
    const menu = document.body.appendChild(document.createElement('div'));
    menu.className = 'popover';
    fireEvent.mouseDown(menu, { button: 0 });
    await settle();
    expect(field()).not.toBeNull();
  });
});

describe('deleting words', () => {
  function setup(failOn: number | null) {
    const backend = new MockBackend({ '/d/a.pdf': { pageCount: 3 } }).install();
    const stores = createStores();
    stores.documents.dispatch({ type: 'viewReplaced', view: makeDocumentView({ pageCount: 3 }) });
    backend.handle('delete_words', (args) => {
      if (args.page === failOn) throw 'Слова не удалены';
      return makeDocumentView({ pageCount: 3, page: Number(args.page), note: `стр. ${Number(args.page) + 1}` });
    });
    return { backend, stores, flows: wordEditingFlows(stores) };
  }
  const groups = [
    { page: 0, ids: [1] },
    { page: 1, ids: [0, 2] },
    { page: 2, ids: [3] },
  ];

  it('sends each page after its set_page, waiting for each, and says the last note', async () => {
    const { backend, stores, flows } = setup(null);
    await flows.deleteWords(groups);
    expect(backend.calls.map((c) => [c.command, c.args])).toEqual(
      groups.flatMap(({ page, ids }) => [
        ['set_page', { page }],
        ['delete_words', { wordIds: ids, page }],
        ['document_tabs', {}],
      ]),
    );
    expect(stores.documents.getState().lastAction).toBe('стр. 3');
  });

  it('stops at the first page that fails: the pages after it keep their words', async () => {
    const { backend, stores, flows } = setup(1);
    await flows.deleteWords(groups);
    expect(backend.callsOf('delete_words').map((a) => a.page)).toEqual([0, 1]);
    expect(stores.notices.getState().items.map((n) => n.text)).toEqual(['Слова не удалены']);
  });
});

describe('the current page while a word command is under way', () => {
  it('holds back the set_page of scrolling and sends only the last one after the answer', async () => {
    const backend = new MockBackend().install();
    const stores = createStores();
    stores.documents.dispatch({ type: 'viewReplaced', view: makeDocumentView({ pageCount: 9 }) });
    let answer: (view: unknown) => void = () => undefined;
    backend.handle('set_page', () => null);
    backend.handle('replace_word', () => new Promise((resolve) => (answer = resolve)));
    const words = wordEditingFlows(stores);
    const navigation = navigationFlows(stores);
    stores.editing.dispatch({ type: 'started', word: makeWord(4, 'акт'), page: 2 });
    const submitted = words.submit(makeWord(4, 'акт'), 'акты');
    await settle();
    navigation.currentPageSeen(5);
    navigation.currentPageSeen(6);
    expect(backend.calls.map((c) => c.command)).toEqual(['set_page', 'replace_word']);
    answer(makeDocumentView({ pageCount: 9, page: 2 }));
    await submitted;
    expect(backend.calls.filter((c) => c.command !== 'document_tabs').map((c) => [c.command, c.args.page])).toEqual([
      ['set_page', 2],
      ['replace_word', 2],
      ['set_page', 6],
    ]);
  });
});
