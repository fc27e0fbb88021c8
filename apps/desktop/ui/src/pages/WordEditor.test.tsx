/** The word editor keeps the keys that would scroll the pages under it. */
import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { makeWord } from '../../tests/mock/fixtures';
import { WordEditor } from './WordEditor';

function openEditor(text: string) {
  const submitted: string[] = [];
  render(
    <WordEditor
      word={makeWord(0, text)}
      box={{ left: 10, top: 10, width: 40, height: 12, rotate: 0 }}
      widthPx={40}
      heightPx={12}
      onSubmit={(_, typed) => submitted.push(typed)}
    />,
  );
  const field = document.querySelector<HTMLInputElement>('.word-input')!;
  return { field, submitted };
}

const selection = (field: HTMLInputElement) => [field.selectionStart, field.selectionEnd];

describe('the word editor', () => {
  it.each([
    ['PageDown', {}, [7, 7]],
    ['PageUp', {}, [0, 0]],
    ['ArrowDown', { ctrlKey: true }, [7, 7]],
    ['ArrowUp', { ctrlKey: true }, [0, 0]],
    ['ArrowDown', {}, [7, 7]],
    ['PageDown', { shiftKey: true }, [3, 7]],
    ['ArrowUp', { shiftKey: true, ctrlKey: true }, [0, 3]],
  ])('keeps %s %o, moving its caret instead', (key, modifiers, expected) => {
    const { field } = openEditor('Договор');
    field.setSelectionRange(3, 3);
    const passedOn = fireEvent.keyDown(field, { key, ...modifiers });
    expect([passedOn, selection(field), document.activeElement === field]).toEqual([false, expected, true]);
  });

  it('leaves Alt with an arrow, Home and the letters to the field and the window', () => {
    const { field } = openEditor('Договор');
    field.setSelectionRange(3, 3);
    const passedOn = [
      fireEvent.keyDown(field, { key: 'ArrowDown', altKey: true }),
      fireEvent.keyDown(field, { key: 'Home' }),
      fireEvent.keyDown(field, { key: 'a', ctrlKey: true }),
    ];
    expect([passedOn, selection(field)]).toEqual([[true, true, true], [3, 3]]);
  });

  it('still submits on Enter after them', () => {
    const first = openEditor('акт');
    fireEvent.keyDown(first.field, { key: 'PageDown' });
    fireEvent.change(first.field, { target: { value: 'акты' } });
    fireEvent.keyDown(first.field, { key: 'Enter' });
    expect(first.submitted).toEqual(['акты']);
  });
});
