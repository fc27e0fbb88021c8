/**
 * Blacking out for good: areas of one page, and every hit of the search result. The areas are
 * in page points; the program removes the text and picture under them when the file is saved.
 */
import { commands, errorText, shellBridge, type PageWord, type RedactArea, type SearchHit } from '../commands';
import { redactionRect } from '../pages/wordBoxes';
import { searchKey } from '../base/searchKey';
import { documentRunner } from '../state/documentRunner';
import { keyText } from '../base/keys';
import type { Stores } from '../state';
import { notify } from '../state/notices';

export const REDACTION_HINT = `Затёрто. При сохранении текст и картинка под областью удалятся из файла; до сохранения — ${keyText('undo')}`;

/** The hits by page, the pages in the order of their first hit. */
function hitsByPage(hits: readonly SearchHit[]): Map<number, SearchHit[]> {
  const pages = new Map<number, SearchHit[]>();
  for (const hit of hits) pages.set(hit.page, [...(pages.get(hit.page) ?? []), hit]);
  return pages;
}

/**
 * The words of the hits, or null when a hit no longer holds: one of its words is gone, or
 * their texts no longer have the hit's search key (the page changed since the search).
 */
export function wordsOfHits(hits: readonly SearchHit[], words: readonly PageWord[]): PageWord[] | null {
  const byId = new Map(words.map((w) => [w.id, w]));
  const found: PageWord[] = [];
  for (const hit of hits) {
    const hitWords = hit.wordIds.map((id) => byId.get(id));
    if (hitWords.some((w) => w === undefined)) return null;
    const texts = (hitWords as PageWord[]).map((w) => w.text).join(' ');
    if (searchKey(texts) !== searchKey(hit.text)) return null;
    found.push(...(hitWords as PageWord[]));
  }
  return found;
}

/** Said when a page changed under its hits even after searching it again. */
export const changedPageText = (page: number) => `Стр. ${page + 1}: найденное на ней изменилось, страница не затёрта`;

export type RedactionStores = Pick<Stores, 'documents' | 'view' | 'search' | 'editing' | 'notices'>;

/** The search that the blacking out of every hit runs again once it is done. */
export interface RedactionSearch {
  setQuery: (text: string, jump?: boolean) => Promise<void>;
}

/** The flows of one root: each root makes them once, as they remember whether the hint was shown. */
export function redactionFlows(stores: RedactionStores, search: RedactionSearch) {
  const { notices } = stores;
  const runner = documentRunner(stores);
  /** Whether the one-time hint after the first redaction of the run has been shown. */
  let hintShown = false;

  /** Blacks out areas of one page; the first success of the run also says what it means. */
  async function redact(page: number, areas: RedactArea[]): Promise<void> {
    const view = await runner.run(() => commands.redactAreas(page, areas));
    if (!view || hintShown) return;
    hintShown = true;
    runner.reportStatus(REDACTION_HINT);
  }

  /**
   * After the user agrees, blacks out the words of every hit, page by page, each page's words
   * read afresh and a word blacked out only while it still holds its part of the hit; a failure
   * on one page is shown and the next page follows. The query is then searched again, so that
   * the list shows what is left.
   */
  async function redactSearchHits(): Promise<void> {
    const { result } = stores.search.getState();
    if (!result || result.hits.length === 0) return;
    const sure = await shellBridge()
      .confirm(
        `Затереть все найденные места (${result.hits.length}) по запросу «${result.query}»? ` +
          `Текст удалится из документа; до сохранения можно отменить ${keyText('undo')}.`,
        { title: 'Затереть найденное', kind: 'warning', okLabel: 'Затереть', cancelLabel: 'Отмена' },
      )
      .catch(() => false);
    if (!sure) return;
    for (const [page, hits] of hitsByPage(result.hits)) {
      try {
        const words = await freshWordsOfHits(result.query, page, hits);
        if (words === null) notify(notices, changedPageText(page), 'error');
        else if (words.length > 0) await redact(page, words.map(redactionRect));
      } catch (failure) {
        notify(notices, errorText(failure), 'error');
      }
    }
    await search.setQuery(result.query, false);
  }

  /**
   * The words of a page's hits read afresh; when the page changed since the search, the page's
   * hits are searched again once. Null when they still do not hold.
   */
  async function freshWordsOfHits(query: string, page: number, hits: readonly SearchHit[]): Promise<PageWord[] | null> {
    const words = wordsOfHits(hits, await commands.pageText(page));
    if (words !== null) return words;
    const again = (await commands.search(query)).hits.filter((hit) => hit.page === page);
    return wordsOfHits(again, await commands.pageText(page));
  }

  return { redact, redactSearchHits };
}

export type RedactionFlows = ReturnType<typeof redactionFlows>;
