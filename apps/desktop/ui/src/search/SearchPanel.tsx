import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import type { DocumentView, SearchResult } from '../commands';
import { FIELD_KEYS } from '../base/keys';
import type { SearchFlows } from './searchFlows';
import type { SearchState } from '../state/search';
import { Icon } from '../widgets/Icon';
import { pluralForm } from '../widgets/numbers';
import { IconButton } from '../widgets/IconButton';

/** What the panel shows of the search. */
export type SearchShown = Pick<SearchState, 'query' | 'result' | 'index'>;
/** What the panel asks of the search. */
export type SearchRequests = Pick<SearchFlows, 'setQuery' | 'step' | 'goToHit' | 'clear'>;

export interface SearchPanelProps {
  doc: DocumentView | null;
  search: SearchShown;
  requests: SearchRequests;
  inputRef: RefObject<HTMLInputElement>;
  onRedactHits: () => void;
}

const EMPTY_QUERY_HINT =
  `Слово или несколько слов подряд. ${FIELD_KEYS.nextHit} ведёт к следующему совпадению, ` +
  `${FIELD_KEYS.previousHit} — к предыдущему; «ё» и «е» равны.`;

/** "3 из 17", or "Ничего не найдено", and the pages still being recognised. */
export function searchSummary(result: SearchResult, index: number): string {
  const found = result.hits.length === 0 ? 'Ничего не найдено' : `${index + 1} из ${result.hits.length}`;
  const pending = result.pendingPages.length;
  return pending > 0
    ? `${found} · ещё ${pending} стр. ${pluralForm(pending, ['распознаётся', 'распознаются', 'распознаются'])}`
    : found;
}

/**
 * The sidebar's search: the query field, which searches on every change and steps with Enter
 * and Shift+Enter, the summary with the stepping buttons, the redaction of every hit, and the
 * list of hits with the current one kept in view.
 */
export function SearchPanel({ doc, search, requests, inputRef, onRedactHits }: SearchPanelProps) {
  const { query, result, index } = search;
  const hitList = useRef<HTMLDivElement>(null);
  const count = result?.hits.length ?? 0;

  useEffect(() => {
    hitList.current?.querySelector('.hit.current')?.scrollIntoView?.({ block: 'nearest' });
  }, [result, index]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      requests.step(event.shiftKey ? -1 : 1);
    } else if (event.key === 'Escape') {
      requests.clear();
      event.currentTarget.blur();
    }
  };

  let listBody;
  if (!doc) listBody = <p className="hint-text">Откройте документ.</p>;
  else if (query === '') listBody = <p className="hint-text">{EMPTY_QUERY_HINT}</p>;
  else
    listBody = result?.hits.map((hit, i) => (
      <div role="listitem" key={`${hit.page}:${hit.wordId}:${i}`}>
        <button type="button" className={i === index ? 'hit current' : 'hit'} onClick={() => requests.goToHit(i)}>
          <span className="where">{`стр. ${hit.page + 1}`}</span>
          {hit.text}
        </button>
      </div>
    ));

  return (
    <>
      <div className="search-head">
        <label className="search-field">
          <Icon name="search" size={14} />
          <input
            ref={inputRef}
            type="text"
            placeholder="Найти в документе"
            aria-label="Найти в документе"
            disabled={!doc}
            value={query}
            onChange={(event) => void requests.setQuery(event.target.value)}
            onKeyDown={onKeyDown}
          />
          {query !== '' && (
            <button
              type="button"
              className="clear"
              aria-label="Очистить"
              onMouseDown={(event) => event.preventDefault()}
              onClick={requests.clear}
            >
              <Icon name="close" size={12} />
            </button>
          )}
        </label>
      </div>
      {result && (
        <div className="summary">
          <span>{searchSummary(result, index)}</span>
          {count > 1 && (
            <>
              <IconButton icon="prev" label="Предыдущее совпадение" title={`Предыдущее (${FIELD_KEYS.previousHit})`} onClick={() => requests.step(-1)} />
              <IconButton icon="next" label="Следующее совпадение" title={`Следующее (${FIELD_KEYS.nextHit})`} onClick={() => requests.step(1)} />
            </>
          )}
        </div>
      )}
      {count > 0 && (
        <button
          type="button"
          className="link-button redact-hits"
          title="Удалить все найденные места из документа: текст и картинку под ними"
          onClick={onRedactHits}
        >
          {`Затереть найденное (${count})`}
        </button>
      )}
      <div ref={hitList} className="scroll" role="list" aria-label="Совпадения">
        {listBody}
      </div>
    </>
  );
}
