import { describe, expect, it } from 'vitest';
import type { SourceDto } from '../commands';
import { reportFileName, SAME_FILE_TEXT, setupProblems } from './setup';
import { similarityPercent } from './similarity';

const file = (path: string): SourceDto => ({ kind: 'file', path });
const tab = (id: number): SourceDto => ({ kind: 'document', id });
const TABS = [
  { id: 1, path: '/home/u/договор.pdf' },
  { id: 2, path: '/home/u/акт.pdf' },
];
const formatText = (ext: string) => `Формат .${ext} не поддерживается. Можно: PDF, JPG, PNG, TIFF, DOCX, XLSX, TXT, MD`;

describe('the comparison dialog\'s problems', () => {
  it.each([
    ['no sides', null, null, []],
    ['one side', tab(1), null, []],
    ['a file without a dot', tab(1), file('/home/u/README'), [formatText('?')]],
    ['a name that is only a dot and an extension', file('/home/u/.pdf'), tab(1), [formatText('?')]],
    ['an extension not accepted, on both sides', file('/a/x.odt'), file('/a/y.rtf'), [formatText('odt'), formatText('rtf')]],
    ['capital letters are accepted', file('/a/scan.TIFF'), tab(1), []],
    ['the same tab twice', tab(1), tab(1), [SAME_FILE_TEXT]],
    ['a tab and its own path', tab(1), file('/home/u/договор.pdf'), [SAME_FILE_TEXT]],
    ['the same path in other letters is not caught', tab(1), file('/home/u/Договор.pdf'), []],
    ['a tab that is gone has no path', tab(9), file('/home/u/договор.pdf'), []],
    ['two tabs', tab(1), tab(2), []],
  ])('%s', (_name, a, b, problems) => {
    expect(setupProblems(a, b, TABS)).toEqual(problems);
  });
});

describe('names and numbers of a comparison', () => {
  it('suggests the report name from side A, keeping all but the last extension', () => {
    expect(reportFileName('договор.v2.pdf', 'md')).toBe('договор.v2 — сравнение.md');
    expect(reportFileName('.pdf', 'pdf')).toBe('.pdf — сравнение.pdf');
  });

  it.each([
    [0.9996, '99,9 %'],
    [0.995, '99,5 %'],
    [0.997, '99,7 %'],
    [0.9949, '99 %'],
    [1, '100 %'],
    [0.425, '43 %'],
    [0, '0 %'],
  ])('similarity %f reads %s', (similarity, text) => {
    expect(similarityPercent(similarity)).toBe(text);
  });
});
