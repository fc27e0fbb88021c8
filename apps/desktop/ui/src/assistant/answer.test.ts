import { describe, expect, it } from 'vitest';
import { parseAnswer, parseCitations, stripCitations, type Paragraph } from './answer';

/** A paragraph written short: text pieces as strings ("**x**" for bold), citations by label. */
function short(paragraph: Paragraph): string {
  const pieces = paragraph.pieces.map((p) => (p.kind === 'cite' ? `⟨${p.cite.label}⟩` : p.bold ? `**${p.text}**` : p.text));
  return `${paragraph.kind}: ${pieces.join('|')}`;
}

describe('citations of one bracket group', () => {
  it.each([
    ['стр. 3, b12; изм. 4', [
      { kind: 'block', block: 12, page: 2, label: 'стр. 3' },
      { kind: 'change', change: 4, label: 'изм. 4' },
    ]],
    ['б7', [{ kind: 'block', block: 7, page: null, label: 'фрагмент 7' }]],
    ['Стр 5', [{ kind: 'page', page: 4, label: 'стр. 5' }]],
    ['СТР.2', [{ kind: 'page', page: 1, label: 'стр. 2' }]],
    ['ИЗМ 2', [{ kind: 'change', change: 2, label: 'изм. 2' }]],
    ['Изм.9, стр. 1', [{ kind: 'change', change: 9, label: 'изм. 9' }]],
    ['стр. 1, b3, b4', [
      { kind: 'block', block: 3, page: 0, label: 'стр. 1' },
      { kind: 'block', block: 4, page: 0, label: 'стр. 1' },
    ]],
    ['(b2)', [{ kind: 'block', block: 2, page: null, label: 'фрагмент 2' }]],
    ['ab7', []],
    ['б7а7', [{ kind: 'block', block: 7, page: null, label: 'фрагмент 7' }]],
    ['B7', []],
    ['см. выше', []],
    ['стр. 0', []],
  ])('%s', (inside, citations) => {
    expect(parseCitations(inside)).toEqual(citations);
  });
});

describe('answer layout', () => {
  it.each([
    ['Итог   [стр. 1]', ['p: Итог |⟨стр. 1⟩']],
    ['**Сумма**: 100 руб.', ['p: **Сумма**|: 100 руб.']],
    ['1) первый пункт', ['oli: 1) первый пункт']],
    ['  2. второй', ['oli: 2. второй']],
    ['- пункт [б7]', ['li: пункт |⟨фрагмент 7⟩']],
    ['• пункт', ['li: пункт']],
    ['* пункт', ['li: пункт']],
    ['-слово', ['p: -слово']],
    ['#### Итоги', ['h: Итоги']],
    ['##### пять', ['p: ##### пять']],
    ['#без пробела', ['p: #без пробела']],
    ['строка\n\n   \nвторая', ['p: строка', 'p: вторая']],
    ['[см. выше] текст', ['p: [см. выше] текст']],
    // 81 characters inside stay text; 80 make a citation.
    [`[стр. 1 ${'x'.repeat(74)}]`, [`p: [стр. 1 ${'x'.repeat(74)}]`]],
    [`[стр. 1 ${'x'.repeat(73)}]`, ['p: ⟨стр. 1⟩']],
    ['до [стр. 1; изм. 2] после', ['p: до |⟨стр. 1⟩|⟨изм. 2⟩| после']],
    // A half-written answer: the open group and bold mark stay text.
    ['ответ [стр. 1', ['p: ответ [стр. 1']],
    ['**жирн', ['p: **жирн']],
  ])('%j', (text, paragraphs) => {
    expect(parseAnswer(text).map(short)).toEqual(paragraphs);
  });
});

describe('copying an answer', () => {
  it.each([
    ['Итог   [стр. 1]', 'Итог'],
    ['Сумма [б7] верна [стр. 2; изм. 1].\nДалее [см. выше]', 'Сумма верна.\nДалее [см. выше]'],
    ['[стр. 1]\nвторая', '\nвторая'],
  ])('%j', (text, copied) => {
    expect(stripCitations(text)).toBe(copied);
  });
});
