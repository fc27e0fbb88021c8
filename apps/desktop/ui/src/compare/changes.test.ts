import { describe, expect, it } from 'vitest';
import type { ChangeKind } from '../commands';
import { makeChange, makePlace, makeSpan } from '../../tests/mock/comparison';
import {
  changeAtToken,
  changeAtWord,
  changeLabel,
  markClasses,
  pageMarks,
  progressText,
  steppedChange,
  tokenMarks,
} from './changes';
import { listedChanges } from '../state/compareTab';
import { listCountText, toggledKinds } from './ChangeList';

// One change of each sort: the four plain kinds, a minor one, a doubtful one, and one both
// doubtful and minor (doubtful decides).
const CHANGES = [
  makeChange(0, 'insert'),
  makeChange(1, 'delete'),
  makeChange(2, 'replace'),
  makeChange(3, 'move'),
  makeChange(4, 'replace', { minor: 'punct' }),
  makeChange(5, 'insert', { ocrDoubt: true }),
  makeChange(6, 'replace', { ocrDoubt: true, minor: 'case' }),
];

const kinds = (...list: ChangeKind[]) => new Set(list);

describe('listed changes', () => {
  it.each([
    ['the initial filters list all but the doubtful', { showMinor: true, showDoubtful: false, kinds: null }, [0, 1, 2, 3, 4]],
    ['doubtful shown as well', { showMinor: true, showDoubtful: true, kinds: null }, [0, 1, 2, 3, 4, 5, 6]],
    ['minor hidden', { showMinor: false, showDoubtful: false, kinds: null }, [0, 1, 2, 3]],
    ['two kinds', { showMinor: false, showDoubtful: false, kinds: kinds('insert', 'move') }, [0, 3]],
    ['no kind but minor and doubtful', { showMinor: true, showDoubtful: true, kinds: kinds() }, [4, 5, 6]],
    ['no kind but minor', { showMinor: true, showDoubtful: false, kinds: kinds() }, [4]],
    ['nothing at all', { showMinor: false, showDoubtful: false, kinds: kinds() }, []],
    // A kind chip does not reach a minor or doubtful change of its kind.
    ['replace only, minor hidden', { showMinor: false, showDoubtful: false, kinds: kinds('replace') }, [2]],
  ])('%s', (_name, filters, ids) => {
    expect(listedChanges(CHANGES, filters).map((c) => c.id)).toEqual(ids);
  });

  it('reads "По фильтрам ничего" when changes exist but none is listed, "Различий нет" without any', () => {
    expect(listCountText(7, 0)).toBe('По фильтрам ничего');
    expect(listCountText(0, 0)).toBe('Различий нет');
    expect(listCountText(7, 5)).toBe('5 из 7');
  });

  it('a kind chip turns its kind off and on, and all four on again is null', () => {
    const off = toggledKinds(null, 'move');
    expect([...(off ?? [])]).toEqual(['insert', 'delete', 'replace']);
    expect(toggledKinds(off, 'move')).toBeNull();
    expect([...(toggledKinds(kinds('insert'), 'insert') ?? ['not empty'])]).toEqual([]);
  });
});

describe('kind and mark classes and labels', () => {
  it.each([
    [CHANGES[0], null, 'ins', 'вставка'],
    [CHANGES[1], 1, 'del cur', 'удаление'],
    [CHANGES[2], null, 'rep', 'замена'],
    [CHANGES[3], null, 'mov', 'перемещение'],
    [CHANGES[4], 4, 'rep minor cur', 'пунктуация'],
    [makeChange(7, 'replace', { minor: 'case' }), null, 'rep minor', 'регистр'],
    [CHANGES[5], null, 'doubt', 'возможно ошибка распознавания'],
    [CHANGES[6], null, 'doubt minor', 'возможно ошибка распознавания'],
  ])('change %# is classed and labelled', (change, selected, classes, label) => {
    expect(markClasses(change, selected)).toBe(classes);
    expect(changeLabel(change)).toBe(label);
  });

  it('marks every ref of a page side, the later change winning a word', () => {
    const first = makeChange(0, 'replace', { a: makeSpan(0, 2, makePlace(0, 700), makePlace(0, 700), [[0, 4], [0, 5]]) });
    const later = makeChange(1, 'move', { a: makeSpan(5, 6, makePlace(1, 700), makePlace(1, 700), [[0, 5], [1, 2]]) });
    const marks = pageMarks([first, later], 'a', 1);
    expect([...marks.entries()].map(([page, words]) => [page, [...words.entries()]])).toEqual([
      [0, [[4, 'rep'], [5, 'mov cur']]],
      [1, [[2, 'mov cur']]],
    ]);
    expect(changeAtWord([first, later], 'a', 0, 5)).toBe(0);
    expect(changeAtWord([first, later], 'a', 1, 2)).toBe(1);
    expect(changeAtWord([first, later], 'a', 1, 9)).toBeNull();
  });

  it('marks the token range of a text side, the later change winning a token', () => {
    const first = makeChange(0, 'delete', { a: makeSpan(2, 5, makePlace(null, 0, 0)) });
    const later = makeChange(1, 'replace', { a: makeSpan(4, 6, makePlace(null, 0, 1)), b: null });
    expect([...tokenMarks([first, later], 'a', null).entries()]).toEqual([
      [2, 'del'],
      [3, 'del'],
      [4, 'rep'],
      [5, 'rep'],
    ]);
    expect(tokenMarks([first, later], 'b', null).size).toBe(0);
    expect([1, 2, 4, 6].map((i) => changeAtToken([first, later], 'a', i))).toEqual([null, 0, 0, null]);
  });
});

describe('stepping through the listed changes', () => {
  const listed = [CHANGES[1], CHANGES[3], CHANGES[4]];
  it.each([
    ['forward from none goes to the first', null, 1, 1],
    ['back from none goes to the last', null, -1, 4],
    ['forward', 1, 1, 3],
    ['forward from the last wraps to the first', 4, 1, 1],
    ['back from the first wraps to the last', 1, -1, 4],
    ['a selection that is not listed counts as none', 0, -1, 4],
  ] as const)('%s', (_name, selected, step, next) => {
    expect(steppedChange(listed, selected, step)).toBe(next);
  });

  it('does nothing without listed changes', () => {
    expect(steppedChange([], 3, 1)).toBeNull();
  });
});

describe('progress texts', () => {
  it.each([
    [{ stage: 'opening' as const }, 'Открываю документы…'],
    [{ stage: 'waitingOcr' as const, side: 'b' as const, done: 3, total: 10 }, 'Распознаю B: 3 из 10 стр.'],
    [{ stage: 'failed' as const, error: 'Документ закрыт во время сравнения' }, 'Не удалось сравнить: Документ закрыт во время сравнения'],
    [{ stage: 'done' as const }, ''],
  ])('%o reads %s', (stage, text) => {
    expect(progressText(stage)).toBe(text);
  });
});
