import { Fragment, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { moveHighlight, placePopover, type Point } from './popoverPlacement';
import { lastPressedButton, swallowNextClickOn, trackPresses } from './presses';

trackPresses();

export interface PopoverEntry {
  /** Unique within the menu. */
  id: string;
  label: string;
  /** A key hint shown at the right, such as "Ctrl+S". */
  key?: string;
  /** When present, a tick column is shown, ticked when true. */
  checked?: boolean;
  disabled?: boolean;
  /** A separator line precedes the entry. */
  sepBefore?: boolean;
  onSelect: () => void;
}

export interface PopoverProps {
  /** Where the menu opens, in window coordinates; null keeps it closed. */
  anchor: Point | null;
  entries: readonly PopoverEntry[];
  /** Called when the menu wants to close: the owner then withholds the anchor. */
  onClose: () => void;
  /** Put the menu's right edge at the anchor instead of its left edge. */
  alignRight?: boolean;
}

/**
 * A short list of choices at a point. The owner opens it by giving an anchor. While it is open
 * it takes the keys before every other handler (Escape closes it, the arrows move the highlight
 * over the enabled entries, Enter runs the highlighted one) and closes on a press outside it.
 */
export function Popover(props: PopoverProps) {
  if (!props.anchor) return null;
  return <OpenPopover {...props} anchor={props.anchor} />;
}

function OpenPopover({ anchor, entries, onClose, alignRight = false }: PopoverProps & { anchor: Point }) {
  const menu = useRef<HTMLDivElement>(null);
  const [highlight, setHighlight] = useState(-1);
  // The button that the press opening this menu landed on, found once per opening.
  const [opener] = useState(lastPressedButton);

  // The handlers below are registered once per opening and read the latest values here.
  const latest = useRef({ entries, highlight, onClose });
  latest.current = { entries, highlight, onClose };

  // Laid out off screen, measured, then placed, all before the menu is painted.
  const { x, y } = anchor;
  useLayoutEffect(() => {
    const el = menu.current;
    if (!el) return;
    el.style.left = '-10000px';
    el.style.top = '-10000px';
    const place = placePopover(
      { x, y },
      { width: el.offsetWidth, height: el.offsetHeight },
      { width: window.innerWidth, height: window.innerHeight },
      alignRight,
    );
    el.style.left = `${place.x}px`;
    el.style.top = `${place.y}px`;
  }, [x, y, alignRight, entries.length]);

  useEffect(() => {
    const run = (index: number) => {
      const entry = latest.current.entries[index];
      if (!entry || entry.disabled) return;
      latest.current.onClose();
      entry.onSelect();
    };
    const onKey = (event: KeyboardEvent) => {
      const { entries: list, highlight: current } = latest.current;
      if (event.key === 'Escape') {
        latest.current.onClose();
      } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        const enabled = list.map((entry) => !entry.disabled);
        setHighlight(moveHighlight(enabled, current, event.key === 'ArrowDown' ? 1 : -1));
      } else if (event.key === 'Enter' && current >= 0) {
        run(current);
      } else {
        return;
      }
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    const onPress = (event: MouseEvent) => {
      const target = event.target;
      if (target instanceof Node && menu.current?.contains(target)) return;
      if (opener && target instanceof Node && opener.contains(target)) swallowNextClickOn(opener);
      latest.current.onClose();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('mousedown', onPress, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('mousedown', onPress, true);
    };
  }, [opener]);

  return createPortal(
    <div ref={menu} className="popover" role="menu">
      {entries.map((entry, index) => (
        <Fragment key={entry.id}>
          {entry.sepBefore && <div className="sep" role="separator" />}
          <button
            type="button"
            role="menuitem"
            className={index === highlight ? 'active' : undefined}
            disabled={entry.disabled}
            onMouseEnter={() => !entry.disabled && setHighlight(index)}
            onClick={() => {
              if (entry.disabled) return;
              onClose();
              entry.onSelect();
            }}
          >
            {entry.checked !== undefined && <span className="check">{entry.checked ? '✓' : ''}</span>}
            <span>{entry.label}</span>
            {entry.key && <span className="key">{entry.key}</span>}
          </button>
        </Fragment>
      ))}
    </div>,
    document.body,
  );
}
