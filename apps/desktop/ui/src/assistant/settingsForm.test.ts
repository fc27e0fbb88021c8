import { describe, expect, it } from 'vitest';
import { makeProfile } from '../../tests/mock/assistant';
import { headersText, newProfileId, readHeaders, readNumber, sendsInTheClear, testStatus, withDeleted } from './settingsForm';

describe('the settings form', () => {
  it.each([
    ['0,7', 0.7],
    [' 1.5 ', 1.5],
    ['1,5,2', null],
    ['abc', null],
    ['', null],
    ['   ', null],
    ['Infinity', null],
    ['4096', 4096],
  ])('reads the number field %j as %j', (text, value) => {
    expect(readNumber(text)).toBe(value);
  });

  it('reads headers line by line, split at the first colon, without nameless lines', () => {
    expect(readHeaders('X-Org: acme\nAuthorization: Bearer a:b:c\n  Флаг  \n: пусто\n\n')).toEqual([
      ['X-Org', 'acme'],
      ['Authorization', 'Bearer a:b:c'],
      ['Флаг', ''],
    ]);
    expect(headersText([['X-Org', 'acme'], ['A', '']])).toBe('X-Org: acme\nA: ');
  });

  it.each([
    ['http://192.168.1.5:11434/v1', true],
    ['http://localhost:1@example.invalid/v1', true],
    ['http://127.0.0.1:11434/v1', false],
    ['http://localhost:1234/v1', false],
    ['http://[::1]:8080/v1', false],
    ['https://api.example.ru/v1', false],
    ['https://', false],
  ])('warns of %s sent in the clear: %s', (url, warned) => {
    expect(sendsInTheClear(url)).toBe(warned);
  });

  it('gives new profiles ids of the time in base 36 that never repeat', () => {
    const taken = [makeProfile({ id: `p${(1000).toString(36)}` })];
    expect(newProfileId(taken, 1000)).toBe(`p${(1001).toString(36)}`);
    expect(newProfileId([], 1000)).toBe('prs');
  });

  it('hands the main profile over to the first one left when it is deleted', () => {
    const settings = { profiles: [makeProfile({ id: 'a' }), makeProfile({ id: 'b' })], active: 'a', consents: [] };
    expect(withDeleted(settings, 'a')).toMatchObject({ active: 'b' });
    expect(withDeleted(withDeleted(settings, 'a'), 'b')).toMatchObject({ profiles: [], active: '' });
    expect(withDeleted(settings, 'b')).toMatchObject({ active: 'a' });
  });

  it('words the outcome of a connection test with its seconds', () => {
    expect(testStatus({ ok: true, message: 'Модель qwen ответила: «готов»', ms: 1400 })).toEqual({
      good: true,
      text: 'Подключение работает. Модель qwen ответила: «готов» (1,4 с)',
    });
    expect(testStatus({ ok: true, message: 'Модель qwen ответила: «»', ms: 900 })).toEqual({
      good: true,
      text: 'Подключение работает, но модель qwen ответила без текста — вероятно, вызовом инструмента (0,9 с)',
    });
    expect(testStatus({ ok: false, message: 'нет связи с сервером модели: отказ', ms: 52 }).text).toBe(
      'Не подключилось: нет связи с сервером модели: отказ (0,1 с)',
    );
  });
});
