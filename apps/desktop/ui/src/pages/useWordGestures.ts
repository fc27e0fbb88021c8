/**
 * The gestures of the word layer: picking a word, selecting a run of words by dragging, the
 * keys and the context menu of a selection (also opened by the keyboard's menu key), copying
 * it, and drawing areas in redaction mode.
 * The page view owns the selection; everything it leads to goes to the owner's callbacks.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from 'react';
import { commands, type PageWord } from '../commands';
import type { PopoverEntry } from '../widgets/Popover';
import type { Point as MenuPoint } from '../widgets/popoverPlacement';
import { clampToSlot, drawnArea, type Point, type SlotRect } from './areaDrawing';
import { characterCount, joinPages, pageText, searchTextOf, writeClipboard } from './copyText';
import { anchorAt } from './hitTest';
import { answersMenuKey, isMenuKey, keyboardMenuAnchor } from './keyboardMenu';
import type { PageLayout } from './layout';
import type { RenderLoader } from './renderLoader';
import {
  editableIds,
  rangePages,
  selectedByPage,
  selectedWordsOf,
  selectionRange,
  type SelectionAnchor,
  type SelectionRange,
  type WordSelection,
} from './selection';
import type { WordInputs } from './types';
import { redactionRect } from './wordBoxes';
import { wordMenuEntries } from './wordMenu';

/** A press becomes a drag once the pointer is this many pixels away (straight line). */
const DRAG_THRESHOLD_PX = 4;

/** What the gestures read of the page view on every event. */
export interface GestureView {
  props: WordInputs & {
    version: string;
    sizes: readonly [number, number][];
    redactMode?: boolean;
    source?: { id: number } | null;
    doc?: { page: number } | null;
  };
  layout: PageLayout;
}

interface Drag {
  start: SelectionAnchor;
  x: number;
  y: number;
  word: PageWord | null;
  moved: boolean;
}

interface AreaDrag {
  page: number;
  slot: SlotRect;
  press: Point;
}

/** The drawn box of an area, in window coordinates. */
export interface AreaBox {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface WordMenu {
  anchor: MenuPoint;
  entries: PopoverEntry[];
}

const inField = (target: EventTarget | null) =>
  target instanceof Element && target.closest('input, textarea, select, [role="listbox"]') !== null;

function slotOf(target: EventTarget | null): HTMLElement | null {
  return target instanceof Element ? target.closest<HTMLElement>('.page-slot') : null;
}

/** The word whose box is `target`, looked up by its id among `words`. */
function wordOf(target: EventTarget | null, words: readonly PageWord[] | undefined): PageWord | null {
  const box = target instanceof Element ? target.closest<HTMLElement>('.word[data-id]') : null;
  if (!box || !words) return null;
  const id = Number(box.dataset.id);
  return words.find((w) => w.id === id) ?? null;
}

export function useWordGestures(area: RefObject<HTMLElement>, latest: RefObject<GestureView>, loader: RenderLoader) {
  const [selection, setSelection] = useState<WordSelection | null>(null);
  const [areaBox, setAreaBox] = useState<AreaBox | null>(null);
  const [menu, setMenu] = useState<WordMenu | null>(null);
  const selectionNow = useRef<WordSelection | null>(null);
  selectionNow.current = selection;
  const drag = useRef<Drag | null>(null);
  const areaDrag = useRef<AreaDrag | null>(null);
  const reportedCount = useRef(0);

  const view = () => latest.current as GestureView;
  const props = () => view().props;

  /** The page's words when its render is of the current word version; stale words take no part. */
  const wordsOf = (page: number): readonly PageWord[] | undefined => {
    const entry = loader.entry(page);
    return entry && entry.version === props().version ? entry.render.words : undefined;
  };

  const anchorUnder = (clientX: number, clientY: number): SelectionAnchor | null => {
    const el = area.current;
    if (!el) return null;
    const rect = el.getBoundingClientRect();
    const { layout } = view();
    return anchorAt(
      clientX - rect.left + el.scrollLeft,
      clientY - rect.top + el.scrollTop,
      { tops: layout.tops, lefts: layout.lefts, pxPerPt: layout.pxPerPt, sizes: props().sizes },
      wordsOf,
    );
  };

  const clear = useCallback(() => setSelection(null), []);
  const range = (): SelectionRange | null => (selectionNow.current ? selectionRange(selectionNow.current) : null);
  const cachedSelection = () => {
    const r = range();
    return r ? selectedByPage(r, wordsOf) : [];
  };

  async function selectionText(): Promise<string> {
    const r = range();
    if (!r) return '';
    const source = props().source;
    const texts: string[] = [];
    for (const page of rangePages(r)) {
      const fetched = () => (source ? commands.pageTextOf(source.id, page) : commands.pageText(page)).catch(() => []);
      const words = wordsOf(page) ?? (await fetched());
      texts.push(pageText(selectedWordsOf(r, page, words)));
    }
    return joinPages(texts);
  }

  async function copyText(text: string, notice: string): Promise<void> {
    if (text !== '' && (await writeClipboard(text))) props().onNotice?.(notice);
  }

  const copySelection = async () => {
    const text = await selectionText();
    await copyText(text, `Скопировано: ${characterCount(text)} зн.`);
  };

  const deleteSelection = () => {
    const groups = editableIds(cachedSelection());
    clear();
    if (groups.length > 0) props().onDelete?.(groups);
  };

  const redactSelection = () => {
    const groups = cachedSelection();
    clear();
    for (const { page, words } of groups) if (words.length > 0) props().onRedact?.(page, words.map(redactionRect));
  };

  // The owner's slots: the copy and the editable selected words, refilled after every render.
  useLayoutEffect(() => {
    const { copyRef, selectionRef } = props();
    if (copyRef) copyRef.current = copySelection;
    if (selectionRef) selectionRef.current = () => editableIds(cachedSelection());
  });

  // The count of selected words, whenever it changes (also when the words of a page arrive).
  useEffect(() => {
    const count = cachedSelection().reduce((n, g) => n + g.words.length, 0);
    if (count === reportedCount.current) return;
    reportedCount.current = count;
    props().onSelection?.(count);
  });

  function pressArea(event: ReactMouseEvent): void {
    const slot = slotOf(event.target);
    event.preventDefault();
    if (!slot) return;
    const rect = slot.getBoundingClientRect();
    const press = { x: event.clientX, y: event.clientY };
    areaDrag.current = {
      page: Number(slot.dataset.page),
      slot: { left: rect.left, top: rect.top, width: rect.width, height: rect.height },
      press,
    };
    setAreaBox({ x0: press.x, y0: press.y, x1: press.x, y1: press.y });
  }

  function onMouseDown(event: ReactMouseEvent): void {
    const p = props();
    if (event.button !== 0 || p.editing) return;
    if (event.target instanceof Element && event.target.closest('.word-editor, .popover')) return;
    if (p.redactMode) {
      pressArea(event);
      return;
    }
    clear();
    const slot = slotOf(event.target);
    if (!slot) return;
    event.preventDefault();
    const start = anchorUnder(event.clientX, event.clientY);
    if (!start) return;
    drag.current = { start, x: event.clientX, y: event.clientY, word: wordOf(event.target, wordsOf(start.page)), moved: false };
  }

  /** Opens the context menu at `anchor` for the page (null: none known) and the word under it. */
  function openMenu(anchor: MenuPoint, page: number | null, word: PageWord | null): void {
    const p = props();
    const count = cachedSelection().reduce((n, g) => n + g.words.length, 0);
    const readOnly = p.readOnly ?? false;
    const entries = wordMenuEntries(
      { page, word, selected: selectionNow.current ? count : 0, readOnly, canRedact: p.onRedact !== undefined },
      {
        copySelection: () => void copySelection(),
        deleteSelection,
        redactSelection,
        findSelection: () =>
          void selectionText().then((text) => {
            const query = searchTextOf(text);
            if (query !== '') props().onSearch?.(query);
          }),
        edit: (w) => page !== null && props().onPick?.(page, w),
        copyWord: (w) => void copyText(w.text, `Скопировано: «${w.text}»`),
        findWord: (w) => props().onSearch?.(w.text),
        deleteWord: (w) => page !== null && props().onDelete?.([{ page, ids: [w.id] }]),
        redactWord: (w) => page !== null && props().onRedact?.(page, [redactionRect(w)]),
        rotate: (degrees) => page !== null && props().onRotate?.(page, degrees),
        showThumbs: () => props().onShowThumbs?.(),
      },
    );
    setMenu(entries.length > 0 ? { anchor, entries } : null);
  }

  function onContextMenu(event: ReactMouseEvent): void {
    event.preventDefault();
    const slot = slotOf(event.target);
    const page = slot ? Number(slot.dataset.page) : (props().doc?.page ?? null);
    const word = page === null ? null : wordOf(event.target, wordsOf(page));
    openMenu({ x: event.clientX, y: event.clientY }, page, word);
  }

  /**
   * The Menu key or Shift+F10 where the page area answers it: the menu of the word being edited
   * when the editor has the keyboard, else that of the selection, else the current page's. The
   * web view's own menu does not open. Whether the key was taken.
   */
  function keyboardMenu(event: KeyboardEvent): boolean {
    const el = area.current;
    const p = props();
    if (!el || !answersMenuKey(el, document.activeElement, p.readOnly ?? false)) return false;
    event.preventDefault();
    const inEditor = p.editing && document.activeElement?.closest('.word-editor');
    const mark = inEditor ? el.querySelector('.word-editor') : [...el.querySelectorAll('.word.selected')].pop();
    const anchor = keyboardMenuAnchor(el.getBoundingClientRect(), mark?.getBoundingClientRect() ?? null);
    if (inEditor && p.editing) openMenu(anchor, p.editingPage ?? null, p.editing);
    else openMenu(anchor, p.doc?.page ?? null, null);
    return true;
  }

  useEffect(() => {
    const onMove = (event: MouseEvent) => {
      const held = areaDrag.current;
      if (held) {
        const point = clampToSlot({ x: event.clientX, y: event.clientY }, held.slot);
        setAreaBox({ x0: held.press.x, y0: held.press.y, x1: point.x, y1: point.y });
        return;
      }
      const d = drag.current;
      if (!d) return;
      if (!d.moved && Math.hypot(event.clientX - d.x, event.clientY - d.y) < DRAG_THRESHOLD_PX) return;
      d.moved = true;
      const under = anchorUnder(event.clientX, event.clientY);
      if (under) setSelection({ a: d.start, b: under });
    };
    const onUp = (event: MouseEvent) => {
      const held = areaDrag.current;
      if (held) {
        areaDrag.current = null;
        setAreaBox(null);
        const release = clampToSlot({ x: event.clientX, y: event.clientY }, held.slot);
        const [widthPt, heightPt] = props().sizes[held.page] ?? [0, 0];
        const drawn = drawnArea(held.press, release, held.slot, widthPt, heightPt);
        if (drawn) props().onRedact?.(held.page, [drawn]);
        return;
      }
      const d = drag.current;
      drag.current = null;
      if (d && !d.moved && d.word) props().onPick?.(d.start.page, d.word);
    };
    const onKey = (event: KeyboardEvent) => {
      const p = props();
      if (isMenuKey(event) && keyboardMenu(event)) return;
      if (event.key === 'Escape' && p.redactMode) {
        p.onRedactExit?.();
        return;
      }
      if (!selectionNow.current || inField(event.target)) return;
      const command = (event.ctrlKey || event.metaKey) && !event.altKey;
      if (event.key === 'Escape') {
        clear();
      } else if ((event.key === 'Delete' || event.key === 'Backspace') && !p.readOnly) {
        event.preventDefault();
        deleteSelection();
      } else if (command && (event.key.toLowerCase() === 'c' || event.code === 'KeyC')) {
        event.preventDefault();
        void copySelection();
      }
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      window.removeEventListener('keydown', onKey);
    };
    // The handlers read the latest view through refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Leaving redaction mode drops a box in progress.
  const redactMode = props().redactMode ?? false;
  useEffect(() => {
    if (redactMode) return;
    areaDrag.current = null;
    setAreaBox(null);
  }, [redactMode]);

  return {
    /** The selection's range, for drawing. */
    range: selection ? selectionRange(selection) : null,
    /** Forgets the selection: a new document. */
    clear,
    areaBox,
    menu,
    closeMenu: () => setMenu(null),
    onMouseDown,
    onContextMenu,
  };
}
