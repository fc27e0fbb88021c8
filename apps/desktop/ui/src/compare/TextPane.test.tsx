import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { CompareBlock } from '../commands';
import { TextPane, type TextPaneHandle } from './TextPane';

const token = (text: string, line: number, boilerplate = false) => ({ text, place: { page: null, y: 0, line }, boilerplate });
const blocks: CompareBlock[] = [
  { kind: 'heading', lines: [{ tokens: [token('Договор', 0)] }] },
  { kind: 'paragraph', lines: [{ tokens: [token('стр.', 1, true), token('Цена', 1), token('<b>10</b>', 1)] }, { tokens: [] }] },
  { kind: 'listItem', lines: [{ tokens: [token('пункт', 3)] }] },
  { kind: 'tableRow', lines: [{ tokens: [token('итого', 4)] }] },
];

describe('the text pane', () => {
  it('draws blocks, lines and numbered tokens; only marked tokens answer a click', () => {
    const onPick = vi.fn();
    const handle = { current: null as TextPaneHandle | null };
    const { container } = render(
      <TextPane doc={{ blocks }} marks={new Map([[2, 'chg'], [3, 'add']])} onPick={onPick} handleRef={handle} emptyText="—" />,
    );
    expect([...container.querySelectorAll('.text-body > div')].map((b) => b.className)).toEqual(['t-heading', 't-para', 't-item', 't-row']);
    const lines = [...container.querySelectorAll('.t-line')];
    expect(lines.map((l) => [l.getAttribute('data-line'), l.textContent])).toEqual([
      ['0', 'Договор'],
      ['1', 'стр. Цена <b>10</b>'],
      [null, ''],
      ['3', 'пункт'],
      ['4', 'итого'],
    ]);
    const tokens = [...container.querySelectorAll<HTMLElement>('.t-tok')];
    expect(tokens.map((t) => `${t.dataset.index} ${t.className}`)).toEqual([
      '0 t-tok',
      '1 t-tok t-boiler',
      '2 t-tok mark chg',
      '3 t-tok mark add',
      '4 t-tok',
      '5 t-tok',
    ]);
    // A token's text is text, never markup.
    expect(container.querySelector('b')).toBeNull();
    fireEvent.click(tokens[0]);
    fireEvent.click(tokens[3]);
    expect(onPick.mock.calls).toEqual([[3]]);
    expect([handle.current?.lineTop(4), handle.current?.lineTop(2)]).toEqual([0, null]);
  });

  it.each([
    ['no doc', null, 'Выберите файл'],
    ['a doc without blocks', { blocks: [] }, 'В документе не найдено текста'],
  ])('with %s shows %j', (_, doc, text) => {
    const { container } = render(<TextPane doc={doc} marks={new Map()} emptyText="Выберите файл" />);
    expect(container.querySelector('.text-pane > .empty')?.textContent).toBe(text);
  });
});
