import { useLayoutEffect, useRef, useState } from 'react';
import { keyText } from '../base/keys';
import { Icon } from '../widgets/Icon';
import { Popover, type PopoverEntry } from '../widgets/Popover';
import type { Point } from '../widgets/popoverPlacement';

/** One entry of the tab strip: an open document or a comparison. */
export interface TabEntry {
  /** "doc-{id}" or "cmp-{id}". */
  key: string;
  label: string;
  /** The tooltip. */
  title: string;
  modified: boolean;
  active: boolean;
  kind: 'doc' | 'compare';
  activate: () => void;
  close: () => void;
}

export interface DocumentTabsProps {
  entries: TabEntry[];
  onOpen: () => void;
}

/** The middle button's number in mouse events. */
const MIDDLE_BUTTON = 1;

function Tab({ tab }: { tab: TabEntry }) {
  const classes = ['doctab', tab.active && 'active', tab.kind === 'compare' && 'compare'].filter(Boolean).join(' ');
  return (
    <button
      type="button"
      role="tab"
      aria-selected={tab.active}
      className={classes}
      title={tab.title}
      onClick={() => {
        if (!tab.active) tab.activate();
      }}
      // A middle press would otherwise start the web view's autoscroll.
      onMouseDown={(event) => event.button === MIDDLE_BUTTON && event.preventDefault()}
      onAuxClick={(event) => {
        if (event.button === MIDDLE_BUTTON) tab.close();
      }}
    >
      {tab.kind === 'compare' && <Icon name="compare" size={14} />}
      <span className="name">{tab.label}</span>
      {tab.modified && (
        <span className="dot" title="Есть несохранённые правки">
          ●
        </span>
      )}
      <span
        className="x"
        role="button"
        aria-label={`Закрыть ${tab.label}`}
        title={`Закрыть (${keyText('close')})`}
        onClick={(event) => {
          event.stopPropagation();
          tab.close();
        }}
      >
        <Icon name="close" size={12} />
      </span>
    </button>
  );
}

/** Scrolls the strip sideways as far as it takes to show all of `tab`. */
function showWhole(strip: HTMLElement, tab: HTMLElement): void {
  const bounds = strip.getBoundingClientRect();
  const box = tab.getBoundingClientRect();
  if (box.left < bounds.left) strip.scrollLeft -= bounds.left - box.left;
  else if (box.right > bounds.right) strip.scrollLeft += box.right - bounds.right;
}

/**
 * The strip of open tabs above the page area, documents first, then comparisons; drawn only
 * while there are two tabs or more. The wheel scrolls it sideways; a middle click closes a tab.
 * The active tab is scrolled into the strip whole whenever it or the number of tabs changes.
 */
export function DocumentTabs({ entries, onOpen }: DocumentTabsProps) {
  const [menuAt, setMenuAt] = useState<Point | null>(null);
  const strip = useRef<HTMLDivElement>(null);
  const activeKey = entries.find((tab) => tab.active)?.key;
  useLayoutEffect(() => {
    const tab = strip.current?.querySelector<HTMLElement>('.doctab.active');
    if (strip.current && tab) showWhole(strip.current, tab);
  }, [activeKey, entries.length]);
  if (entries.length < 2) return null;

  const menu: PopoverEntry[] = entries.map((tab) => ({
    id: tab.key,
    label: tab.modified ? `${tab.label} •` : tab.label,
    checked: tab.active,
    onSelect: () => {
      if (!tab.active) tab.activate();
    },
  }));

  return (
    <div className="doctabs">
      <div
        ref={strip}
        className="strip"
        role="tablist"
        aria-label="Открытые документы"
        onWheel={(event) => {
          event.currentTarget.scrollLeft += event.deltaY;
        }}
      >
        {entries.map((tab) => (
          <Tab key={tab.key} tab={tab} />
        ))}
      </div>
      <button
        type="button"
        className="tb"
        aria-label="Все вкладки"
        title="Открытые документы"
        onClick={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          setMenuAt({ x: box.right, y: box.bottom + 2 });
        }}
      >
        <Icon name="chevronDown" size={14} />
      </button>
      <button type="button" className="tb" aria-label="Открыть файл" title={`Открыть файл… (${keyText('open')})`} onClick={onOpen}>
        <Icon name="plus" size={16} />
      </button>
      <Popover anchor={menuAt} entries={menu} alignRight onClose={() => setMenuAt(null)} />
    </div>
  );
}
