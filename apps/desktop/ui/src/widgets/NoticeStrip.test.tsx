/** A closed error keeps its room while the pointer is over the notices, not after the keyboard. */
import { fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import type { Notice } from '../base/notices';
import { NoticeStrip } from './NoticeStrip';

const ERRORS: Notice[] = [1, 2, 3].map((id) => ({ id, kind: 'error', text: `Ошибка ${id}` }));

function Strip() {
  const [items, setItems] = useState(ERRORS);
  return <NoticeStrip items={items} onClose={(id) => setItems((list) => list.filter((n) => n.id !== id))} />;
}

const toasts = () => [...document.querySelectorAll('.toast')].map((t) => `${t.textContent}${t.classList.contains('gone') ? ' (место)' : ''}`);
const closer = (index: number) => document.querySelectorAll<HTMLButtonElement>('.toast .x')[index];

describe('the notices', () => {
  it('keep a closed error\'s room until the pointer leaves them, and close up at once after the keyboard', () => {
    render(<Strip />);
    fireEvent.click(closer(1), { detail: 1 });
    expect(toasts()).toEqual(['Ошибка 1', 'Ошибка 2 (место)', 'Ошибка 3']);
    fireEvent.mouseLeave(document.querySelector('.toasts')!);
    expect(toasts()).toEqual(['Ошибка 1', 'Ошибка 3']);
    fireEvent.click(closer(0), { detail: 0 });
    expect(toasts()).toEqual(['Ошибка 3']);
  });
});
