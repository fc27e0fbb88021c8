/** The text pane, the pane heads' details, the summary's notes and the progress kept early. */
import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { CompareDocument } from '../commands';
import { makePlace, makeSideInfo, makeStats, makeStatus } from '../../tests/mock/comparison';
import { summaryNotes } from './CompareSummary';
import { EARLY_KEEP_IDS, EARLY_KEEP_MS, EarlyProgress } from './earlyProgress';
import { sideDetails } from './PaneHead';
import { TextPane } from './TextPane';

const token = (text: string, line: number, boilerplate = false) => ({ text, place: makePlace(null, 0, line), boilerplate });

const DOC: Pick<CompareDocument, 'blocks'> = {
  blocks: [
    { kind: 'heading', lines: [{ tokens: [token('Договор', 0)] }] },
    { kind: 'paragraph', lines: [{ tokens: [token('стороны', 1), token('договорились', 1)] }, { tokens: [] }] },
    { kind: 'tableRow', lines: [{ tokens: [token('1', 3), token('стр.', 3, true)] }] },
    { kind: 'listItem', lines: [{ tokens: [token('пункт', 4)] }] },
  ],
};

describe('the text pane', () => {
  it('draws blocks, lines and tokens with their indexes, marks and running heads', () => {
    const onPick = vi.fn();
    const marks = new Map([
      [1, 'rep cur'],
      [4, 'del'],
    ]);
    const { container } = render(<TextPane doc={DOC} marks={marks} onPick={onPick} emptyText="—" />);
    expect([...container.querySelectorAll('.text-body > div')].map((b) => b.className)).toEqual(['t-heading', 't-para', 't-row', 't-item']);
    expect([...container.querySelectorAll('.t-line')].map((l) => l.getAttribute('data-line'))).toEqual(['0', '1', null, '3', '4']);
    const tokens = [...container.querySelectorAll<HTMLElement>('.t-tok')];
    expect(tokens.map((t) => [t.dataset.index, t.className])).toEqual([
      ['0', 't-tok'],
      ['1', 't-tok mark rep cur'],
      ['2', 't-tok'],
      ['3', 't-tok'],
      ['4', 't-tok mark del t-boiler'],
      ['5', 't-tok'],
    ]);
    expect(container.querySelectorAll('.t-line')[1].textContent).toBe('стороны договорились');
    fireEvent.click(tokens[0]);
    fireEvent.click(tokens[4]);
    expect(onPick.mock.calls).toEqual([[4]]);
  });

  it.each([
    ['no doc shows the caller\'s text', null, 'Сравниваю…'],
    ['a doc without blocks says no text was found', { blocks: [] }, 'В документе не найдено текста'],
  ])('%s', (_name, doc, text) => {
    const { container } = render(<TextPane doc={doc} marks={new Map()} emptyText="Сравниваю…" />);
    expect(container.querySelector('.text-pane .empty')?.textContent).toBe(text);
  });
});

describe('what a comparison says of its sides', () => {
  const pdf = (fields = {}) => makeSideInfo({ path: '/d/скан.pdf', format: 'pdf', pages: true, pageCount: 10, ...fields });

  it.each([
    ['a PDF with its pages', makeStatus(1, { a: pdf() }), true, 'PDF, 10 стр.'],
    ['recognition under way', makeStatus(1, { a: pdf({ ocrDone: 3, ocrTotal: 10 }) }), true, 'PDF, 10 стр. · распознаю 3 из 10'],
    [
      'a closed tab with failed pages',
      makeStatus(1, { a: pdf({ closed: true, ocrDone: 10, ocrTotal: 10, ocrFailed: 2 }) }),
      false,
      'PDF, 10 стр. · файл закрыт, не распознано 2 стр.',
    ],
    ['Word without text, once done', makeStatus(1, { a: makeSideInfo({ format: 'docx' }), emptyA: true }), false, 'Word · текст не найден'],
    ['an unknown format as it is', makeStatus(1, { a: makeSideInfo({ format: 'odt' as never }) }), true, 'odt'],
  ])('side A: %s', (_name, job, running, text) => {
    expect(sideDetails(job, 'a', running)).toBe(text);
  });

  it('lists the summary notes in their order', () => {
    const job = makeStatus(1, { b: pdf({ closed: true, ocrFailed: 1 }), a: pdf({ ocrFailed: 3 }) });
    expect(summaryNotes(job, makeStats({ similarity: 0.1 }))).toEqual([
      'Документы почти не совпадают: возможно, это разные документы.',
      'A: не распознано 3 стр., они считаются пустыми.',
      'B: не распознано 1 стр., они считаются пустыми.',
      'B: вкладка закрыта, сравнение живёт на своей копии.',
    ]);
    expect(summaryNotes({ ...job, emptyA: true }, makeStats({ similarity: 0.1 })).slice(0, 2)).toEqual([
      'В документе A не найдено текста.',
      'A: не распознано 3 стр., они считаются пустыми.',
    ]);
  });
});

describe('progress kept before its tab', () => {
  it('keeps the last status of each id, for a few ids and a few seconds, and gives it once', () => {
    let now = 0;
    const early = new EarlyProgress(() => now);
    early.keep(makeStatus(1, { stage: { stage: 'extracting' } }));
    early.keep(makeStatus(1, { stage: { stage: 'done' } }));
    expect(early.take(1)?.stage).toEqual({ stage: 'done' });
    expect(early.take(1)).toBeNull();

    for (let id = 1; id <= EARLY_KEEP_IDS + 1; id += 1) early.keep(makeStatus(id));
    expect(early.take(1)).toBeNull();
    expect(early.take(2)?.id).toBe(2);
    now += EARLY_KEEP_MS + 1;
    expect(early.take(3)).toBeNull();
  });
});
