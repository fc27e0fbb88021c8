import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Icon } from './Icon';
import { iconPath } from './iconPaths';
import { Popover, type PopoverEntry } from './Popover';

function entries(run: (id: string) => void): PopoverEntry[] {
  return [
    { id: 'a', label: 'Первый', key: '⌘S', checked: true, onSelect: () => run('a') },
    { id: 'b', label: 'Второй', disabled: true, checked: false, onSelect: () => run('b') },
    { id: 'c', label: 'Третий', sepBefore: true, onSelect: () => run('c') },
  ];
}

/** A button that toggles its menu, as the toolbar's menu buttons do. */
function Owner({ run }: { run: (id: string) => void }) {
  const [anchor, setAnchor] = useState<{ x: number; y: number } | null>(null);
  return (
    <>
      <button type="button" onClick={() => setAnchor((open) => (open ? null : { x: 10, y: 10 }))}>
        Меню
      </button>
      <Popover anchor={anchor} entries={entries(run)} onClose={() => setAnchor(null)} />
    </>
  );
}

const menu = () => screen.queryByRole('menu');
const key = (k: string) => fireEvent.keyDown(window, { key: k });
const highlighted = () => document.querySelector('.popover button.active')?.textContent;

function openMenu() {
  const run = vi.fn();
  render(<Owner run={run} />);
  const opener = screen.getByRole('button', { name: 'Меню' });
  fireEvent.mouseDown(opener);
  fireEvent.click(opener);
  return { run, opener };
}

describe('Popover', () => {
  it('renders nothing without an anchor', () => {
    render(<Popover anchor={null} entries={entries(vi.fn())} onClose={vi.fn()} />);
    expect(menu()).toBeNull();
  });

  it('shows ticks, key hints, separators and disabled entries', () => {
    openMenu();
    const items = screen.getAllByRole('menuitem');
    expect(items.map((i) => i.textContent)).toEqual(['✓Первый⌘S', 'Второй', 'Третий']);
    expect((items[1] as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelectorAll('.popover .sep')).toHaveLength(1);
    expect(document.querySelectorAll('.popover .check')).toHaveLength(2);
  });

  it('runs nothing on Enter without a highlight, and the highlighted entry with it', () => {
    const { run } = openMenu();
    key('Enter');
    expect(run).not.toHaveBeenCalled();
    expect(menu()).not.toBeNull();
    key('ArrowUp');
    expect(highlighted()).toBe('Третий');
    key('Enter');
    expect(run.mock.calls).toEqual([['c']]);
    expect(menu()).toBeNull();
  });

  it('takes Escape before handlers of the page, running nothing', () => {
    const { run } = openMenu();
    const pageHandler = vi.fn();
    document.addEventListener('keydown', pageHandler);
    key('Escape');
    document.removeEventListener('keydown', pageHandler);
    expect(menu()).toBeNull();
    expect(pageHandler).not.toHaveBeenCalled();
    expect(run).not.toHaveBeenCalled();
  });

  it('lets other keys pass on', () => {
    openMenu();
    const pageHandler = vi.fn();
    window.addEventListener('keydown', pageHandler);
    key('a');
    window.removeEventListener('keydown', pageHandler);
    expect(pageHandler).toHaveBeenCalledTimes(1);
  });

  it('swallows the click of a press on its opener, once', () => {
    const { opener } = openMenu();
    fireEvent.mouseDown(opener);
    expect(menu()).toBeNull();
    fireEvent.click(opener);
    expect(menu()).toBeNull();
    fireEvent.mouseDown(opener);
    fireEvent.click(opener);
    expect(menu()).not.toBeNull();
  });

  it('does not swallow a later click when the press was let go elsewhere', () => {
    const { opener } = openMenu();
    fireEvent.mouseDown(opener);
    fireEvent.click(document.body);
    fireEvent.mouseDown(opener);
    fireEvent.click(opener);
    expect(menu()).not.toBeNull();
  });

  it('does not highlight a disabled entry under the pointer', () => {
    openMenu();
    fireEvent.mouseEnter(screen.getByRole('menuitem', { name: 'Второй' }));
    expect(highlighted()).toBeUndefined();
    fireEvent.mouseEnter(screen.getByRole('menuitem', { name: /Первый/ }));
    expect(highlighted()).toBe('✓Первый⌘S');
  });
});

describe('Icon', () => {
  it.each(['no-such-icon', 'constructor', 'toString'])('draws %s as the info icon', (name) => {
    const { container } = render(<Icon name={name} />);
    expect(container.querySelector('path')?.getAttribute('d')).toBe(iconPath('info'));
  });

  it('is 18 px by default, in the current colour, hidden from assistive technology', () => {
    const { container } = render(<Icon name="save" />);
    const svg = container.querySelector('svg')!;
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual(['18', '18']);
    expect(svg.getAttribute('stroke')).toBe('currentColor');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('class')).toBe('icon');
  });
});
