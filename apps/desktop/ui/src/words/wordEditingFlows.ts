/**
 * Word editing in place: picking a word, submitting its new text, changing its style from the
 * inspector, leaving the editor, and deleting words. The page view only reports these
 * requests; the flows answer them with the program's word commands, each after a set_page of
 * its words' page.
 */
import { commands, type DocumentView, type PageWord, type TextStyle } from '../commands';
import { editedBand, type EditedBand } from '../base/editedBand';
import { pictureVersionOf } from '../base/pictureVersions';
import type { PageWordIds } from '../pages/types';
import { nextPictureVersions } from '../base/versions';
import { documentRunner } from '../state/documentRunner';
import type { Stores } from '../state';
import { withWordPage } from '../state/wordPage';

export type WordEditingStores = Pick<Stores, 'documents' | 'view' | 'editing' | 'notices'>;

/** The longest that editing waits for a replaced word's line to be shown. */
export const LINE_WAIT_MS = 400;

/** The slots that the page view fills: its editor text, its copy operation and its selection. */
export interface WordLinks {
  draft: { current: string };
  copy: { current: () => Promise<void> };
  selection: { current: () => PageWordIds[] };
}

/** Why a word cannot be picked, as the status line says it. */
export function lockedWordText(word: Pick<PageWord, 'text' | 'whyNot'>): string {
  return word.whyNot ? `Слово «${word.text || '?'}» нельзя править: ${word.whyNot}` : 'Слово нельзя править';
}

/** What the status line says after a replacement. */
export function replacedText(oldText: string, newText: string, note: string | null): string {
  const change = oldText === newText ? `«${newText}»` : `«${oldText}» → «${newText}»`;
  return note ? `${change}, ${note}` : change;
}

/** The style state that a picked word starts with: its own, or automatic throughout. */
export function styleOfWord(word: PageWord): TextStyle {
  const { style } = word;
  if (!style) return {};
  return { face: style.faceId, size: style.size, color: style.color, underline: style.underline, strike: style.strike };
}

export function wordEditingFlows(stores: WordEditingStores) {
  const { documents, view, editing } = stores;
  const runner = documentRunner(stores);
  const links: WordLinks = {
    draft: { current: '' },
    copy: { current: async () => undefined },
    selection: { current: () => [] },
  };

  function pick(page: number, word: PageWord): void {
    if (!word.editable) {
      runner.reportStatus(lockedWordText(word));
      return;
    }
    documents.dispatch({ type: 'statusCleared' });
    documents.dispatch({ type: 'pageShown', page });
    commands.setPage(page).catch(() => undefined);
    editing.dispatch({ type: 'styleSet', style: styleOfWord(word) });
    editing.dispatch({ type: 'started', word, page });
  }

  /** The band waiting to be shown, and the end of its wait. */
  let lineWait: { band: EditedBand; done: () => void } | null = null;

  /**
   * Shows the replaced word's line from a band of its page's new picture, and then that whole
   * picture, before the new view changes the rest of the window; answers once the new picture
   * has been drawn on the page, or failed, or after LINE_WAIT_MS. The page view takes the editor
   * off as the band shows.
   */
  function showLine(word: PageWord, page: number | null, fresh: DocumentView | null): Promise<void> {
    if (!fresh || page === null || fresh.page !== page) return Promise.resolve();
    const { pictures, activeView } = documents.getState();
    const before = pictureVersionOf(pictures, page);
    const version = pictureVersionOf(nextPictureVersions(pictures, activeView, fresh, page), page);
    const after = fresh.words.find((w) => w.id === word.id);
    const band = editedBand(fresh.id, page, fresh.heightPt, [word, after], { version, before });
    if (!band) return Promise.resolve();
    lineWait?.done();
    return new Promise((resolve) => {
      const timer = setTimeout(() => done(), LINE_WAIT_MS);
      const done = () => {
        clearTimeout(timer);
        if (lineWait?.band === band) lineWait = null;
        resolve();
      };
      lineWait = { band, done };
      editing.dispatch({ type: 'bandSet', band });
    });
  }

  /**
   * The page view shows the new picture the band is part of, or it failed, or the band cannot be
   * placed: once that frame is drawn the wait ends, so that the rest of the window's change comes
   * after it, and the band leaves the store, so that a later layout fetches none. A wait that
   * ran out before leaves the band in place until then.
   */
  function lineDone(band: EditedBand): void {
    const wait = lineWait?.band === band ? lineWait : null;
    const leave = () => {
      if (editing.getState().band === band) editing.dispatch({ type: 'bandSet', band: null });
    };
    // The band leaves after the new view that the end of the wait lets in, which names the
    // band's picture itself: the page never asks for its old picture again in between.
    requestAnimationFrame(() =>
      setTimeout(() => {
        wait?.done();
        setTimeout(leave, 0);
      }, 0),
    );
  }

  /**
   * Replaces the word's text with the current style; answers the new view, or null. With
   * `line`, the word's line is shown anew from a band of the new picture before the view
   * changes; with `keepEditing`, editing goes on after a success, for the caller to name the
   * word edited next.
   */
  function replace(word: PageWord, text: string, page: number | null, { line = false, keepEditing = false } = {}) {
    const { style } = editing.getState();
    return withWordPage(view, page, () =>
      runner.run(() => commands.replaceWord(word.id, text, style.face ?? null, style, page), page, {
        shownFirst: line ? (fresh) => showLine(word, page, fresh) : undefined,
        keepEditing,
      }),
    );
  }

  /** The editor's Enter: always sends, also an unchanged text. */
  async function submit(word: PageWord, text: string): Promise<void> {
    const fresh = await replace(word, text, editing.getState().page, { line: true });
    if (fresh) runner.reportStatus(replacedText(word.text, text, fresh.note));
  }

  /**
   * A style chosen in the inspector applies to the edited word at once, and editing goes on with
   * the word the view answers, the inspector's controls staying where the user works in them.
   */
  async function changeStyle(style: TextStyle): Promise<void> {
    editing.dispatch({ type: 'styleSet', style });
    const { word, page } = editing.getState();
    if (!word) return;
    const text = links.draft.current.trim() || word.text;
    const fresh = await replace(word, text, page, { keepEditing: true });
    if (!fresh) return;
    if (fresh.note) runner.reportStatus(fresh.note);
    const again = fresh.words.find((w) => w.id === word.id);
    // Editing moved on meanwhile (Escape, a press outside, another word): that stays so.
    if (editing.getState().word !== word) return;
    if (again && page !== null) editing.dispatch({ type: 'started', word: again, page, resumed: true });
    else editing.dispatch({ type: 'ended' });
  }

  /** A press outside the editor: a changed text is submitted, otherwise editing just ends. */
  function leave(): void {
    const { word } = editing.getState();
    if (!word) return;
    const text = links.draft.current.trim();
    if (text !== '' && text !== word.text) void submit(word, text);
    else editing.dispatch({ type: 'ended' });
  }

  /** Deletes the words page by page, each after its set_page; the first failure stops the rest. */
  async function deleteWords(groups: readonly PageWordIds[]): Promise<void> {
    let last = null;
    for (const { page, ids } of groups) {
      last = await withWordPage(view, page, () => runner.run(() => commands.deleteWords(ids, page), page));
      if (!last) return;
    }
    if (last?.note) runner.reportStatus(last.note);
  }

  /** The inspector's delete: the edited word, else the page view's selection. */
  function deleteFromInspector(): void {
    const { word, page } = editing.getState();
    if (word && page !== null) {
      void deleteWords([{ page, ids: [word.id] }]);
      return;
    }
    const groups = links.selection.current();
    if (groups.length > 0) void deleteWords(groups);
  }

  return {
    links,
    pick,
    submit,
    changeStyle,
    leave,
    deleteWords,
    deleteFromInspector,
    cancel: () => editing.dispatch({ type: 'ended' }),
    lineDone,
    /** A short text for the user: the status line and a notice. */
    report: runner.reportStatus,
    selectionCounted: (count: number) => editing.dispatch({ type: 'selectionCounted', count }),
    copySelection: () => void links.copy.current(),
  };
}

export type WordEditingFlows = ReturnType<typeof wordEditingFlows>;
