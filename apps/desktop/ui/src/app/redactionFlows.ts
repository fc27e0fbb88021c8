/**
 * Blacking out for good: areas of one page, and every hit of the search result. The areas are
 * in page points; the program removes the text and picture under them when the file is saved.
 */
import { commands, errorText, shellBridge, type PageWord, type RedactArea, type SearchHit } from '../commands';
import { redactionRect } from '../pages/wordBoxes';
import { documentRunner } from './documentRunner';
import { keyText } from './keys';
import { searchFlows } from './searchFlows';
import type { Stores } from './stores';
import { notify } from './stores/notices';

export const REDACTION_HINT = `Затёрто. При сохранении текст и картинка под областью удалятся из файла; до сохранения — ${keyText('undo')}`;

/** The word ids of the hits by page, the pages in the order of their first hit. */
export function hitWordsByPage(hits: readonly SearchHit[]): Map<number, Set<number>> {
  const pages = new Map<number, Set<number>>();
  for (const hit of hits) {
    const ids = pages.get(hit.page) ?? new Set<number>();
    hit.wordIds.forEach((id) => ids.add(id));
    pages.set(hit.page, ids);
  }
  return pages;
}

export type RedactionStores = Pick<Stores, 'documents' | 'view' | 'search' | 'editing' | 'notices'>;

/** The flows of one root: each root makes them once, as they remember whether the hint was shown. */
export function redactionFlows(stores: RedactionStores) {
  const { notices } = stores;
  const runner = documentRunner(stores);
  const search = searchFlows(stores);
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
   * read afresh; a failure on one page is shown and the next page follows. The query is then
   * searched again, so that the list shows what is left.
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
    for (const [page, ids] of hitWordsByPage(result.hits)) {
      let words: PageWord[];
      try {
        words = await commands.pageText(page);
      } catch (failure) {
        notify(notices, errorText(failure), 'error');
        continue;
      }
      const areas = words.filter((word) => ids.has(word.id)).map(redactionRect);
      if (areas.length > 0) await redact(page, areas);
    }
    await search.setQuery(result.query, false);
  }

  return { redact, redactSearchHits };
}

export type RedactionFlows = ReturnType<typeof redactionFlows>;
