/** The self-test's rules: paths, settings, counting known edits, the SANE choice, the assistant's answer. */
import { describe, expect, it } from 'vitest';
import { makeChange, makeSpan, makePlace } from '../../tests/mock/comparison';
import { makeSource } from '../../tests/mock/scanning';
import type { ChatView, CompareChange } from '../commands';
import { answerDetail, withTestProfile } from './assistantStep';
import { countKnownEdits, similarityText, type KnownEdit } from './comparisonSteps';
import { saneChoice } from './deviceSteps';
import { selftestPaths } from './paths';
import { isPresent, listOf, settingsOf } from './settings';

describe('paths in the self-test folder', () => {
  it.each([
    ['/home/u/проверка', '/home/u/проверка/vhod/skan.pdf', '/home/u/проверка/pravka.pdf', '/home/u/проверка/свои/1.pdf'],
    ['C:\\Проверка', 'C:\\Проверка\\vhod\\skan.pdf', 'C:\\Проверка\\pravka.pdf', 'C:\\Проверка\\свои/1.pdf'],
  ])('%s', (folder, input, output, listed) => {
    const paths = selftestPaths(folder);
    expect([paths.input('skan.pdf'), paths.output('pravka.pdf'), paths.listed('свои/1.pdf')]).toEqual([input, output, listed]);
  });
});

describe('the settings', () => {
  it.each([
    [true, true],
    ['да', true],
    [1, true],
    [{}, true],
    [false, false],
    [null, false],
    [0, false],
    ['', false],
    [undefined, false],
  ])('%j counts as present: %s', (value, present) => {
    expect(isPresent(value)).toBe(present);
  });

  it('of a missing or unusable file are empty, and a list is a list only when it is one', () => {
    expect([settingsOf(null), settingsOf([1]), settingsOf('текст')]).toEqual([{}, {}, {}]);
    expect(settingsOf({ print: true }).print).toBe(true);
    expect([listOf(['a.pdf', 2]), listOf('a.pdf'), listOf(undefined)]).toEqual([['a.pdf', '2'], [], []]);
  });
});

const change = (id: number, a: string | null, b: string | null, minor: CompareChange['minor'] = null) =>
  makeChange(id, 'replace', {
    minor,
    a: a === null ? null : { ...makeSpan(0, 1, makePlace(0, 0)), text: a },
    b: b === null ? null : { ...makeSpan(0, 1, makePlace(0, 0)), text: b },
  });

describe('counting known edits', () => {
  const pairs: KnownEdit[] = [
    ['Linux', 'Mac'],
    ['Linux', 'MAC'],
    ['третьих', ''],
  ];

  it('takes each change once, lets an empty side match anything and counts the extra ones that are not minor', () => {
    const changes = [
      change(0, 'для Linux и', 'для Mac и'),
      change(1, 'на Linux', 'на MAC'),
      change(2, 'третьих лиц', null),
      change(3, 'лишнее', 'другое'),
      change(4, 'точка.', 'точка', 'punct'),
    ];
    expect(countKnownEdits(changes, pairs)).toEqual({
      found: 3,
      extra: 1,
      text: 'найдено 3 из 3 известных правок, лишних изменений 1',
    });
  });

  it('finds no pair twice in one change and none in a side that does not exist', () => {
    const changes = [change(0, 'Linux', 'Mac MAC'), change(1, null, 'третьих')];
    expect(countKnownEdits(changes, pairs).text).toBe('найдено 1 из 3 известных правок, лишних изменений 1');
  });
});

it.each([
  [0.9734, '97.3'],
  [1, '100'],
  [0.96999, '97'],
  [0.5, '50'],
])('a similarity of %f shows as %s', (similarity, text) => {
  expect(similarityText(similarity)).toBe(text);
});

describe('the SANE test scan', () => {
  it.each([
    [[75, 100, 300], 75],
    [[200, 300], 150],
    [[], 150],
  ])('with resolutions %j is made at %i dpi', (resolutions, dpi) => {
    expect(saneChoice(makeSource('Flatbed', { resolutions })).resolution).toBe(dpi);
  });

  it.each([
    [['Color', 'Gray', 'Lineart'], 'Gray'],
    [['Color', 'gray16'], 'gray16'],
    [['Lineart', 'Color'], 'Lineart'],
    [[], 'Gray'],
  ])('with modes %j scans in %s', (modes, mode) => {
    expect(saneChoice(makeSource('Flatbed', { modes: modes.map((id) => ({ id, label: id })) })).mode).toBe(mode);
  });
});

describe('the assistant step', () => {
  const chat = (items: ChatView['items']): ChatView => ({ id: 'c1', docKey: 'k', docName: 'd', title: 't', items, running: false });
  const answer = (loci: Record<string, { page?: number; wordIds: number[] }>) =>
    ({ kind: 'assistant', text: 'Срок поставки — 10 дней [1]', loci, model: 'uchebnaya' }) as const;

  it.each([
    [null, 'нет ответа за 120 с'],
    [{ type: 'error', chat: 'c1', text: 'Сервер ответил 500', dto: chat([]) }, 'Сервер ответил 500'],
    [{ type: 'done', chat: 'c1', dto: chat([{ kind: 'tool', summary: 'поиск' }]) }, 'в чате нет ответа'],
    [{ type: 'done', chat: 'c1', dto: chat([answer({ 1: { page: 0, wordIds: [3] } })]) }, 'ассистент не вызвал инструмент'],
    [{ type: 'done', chat: 'c1', dto: chat([{ kind: 'tool', summary: 'поиск' }, answer({})]) }, 'в ответе нет ссылки на место в документе'],
  ] as const)('fails on %j with «%s»', (end, text) => {
    expect(() => answerDetail(end as never)).toThrow(text);
  });

  it('counts the tools and the places of the last answer', () => {
    const items = [
      { kind: 'tool', summary: 'поиск' },
      answer({}),
      { kind: 'tool', summary: 'страница' },
      answer({ 1: { page: 0, wordIds: [3] }, 2: { page: 1, wordIds: [4] } }),
    ] as ChatView['items'];
    expect(answerDetail({ type: 'done', chat: 'c1', dto: chat(items) })).toBe('инструментов 2, ссылок на места 2');
  });

  it('puts its profile in place of an earlier one and makes it the main one', () => {
    const settings = withTestProfile({ profiles: [], active: 'мой', consents: ['мой'] }, 'http://127.0.0.1:9/v1');
    const again = withTestProfile(settings, 'http://127.0.0.1:10/v1');
    expect(again.profiles.map((p) => [p.id, p.baseUrl])).toEqual([['samoproverka', 'http://127.0.0.1:10/v1']]);
    expect([again.active, again.consents]).toEqual(['samoproverka', ['мой']]);
  });
});
