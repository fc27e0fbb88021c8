import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { flushSync } from 'react-dom';
import { buttonName, buttonTip } from '../base/keys';
import { Icon } from '../widgets/Icon';
import { Popover, type PopoverEntry } from '../widgets/Popover';
import type { Point } from '../widgets/popoverPlacement';
import { IconButton } from '../widgets/IconButton';
import { compareItems, documentItems, type PopoverKind, type ToolbarItem } from './toolbarItems';
import { GROUP_GAP, ITEM_GAP, layoutOverflow, MORE_GAP, sameOverflow, type OverflowLayout } from './toolbarOverflow';
import type { ToolbarProps } from './toolbarProps';
import { BUSY_TEXT_ROOM, busyText, zoomEntries } from './toolbarTexts';

export type { ToolbarActions, ToolbarProps } from './toolbarProps';

/** The copy of the items that is laid out off the screen to be measured, out of every reach. */
const MEASURED_ROW: CSSProperties = {
  position: 'fixed',
  left: -10000,
  top: 0,
  width: 'max-content',
  visibility: 'hidden',
  pointerEvents: 'none',
};

const NO_OVERFLOW: OverflowLayout = { overflowed: [], indent: 0 };
/** With the zone's own gap, an item that starts a group stands the group gap from the one before. */
const GROUP_MARGIN: CSSProperties = { marginLeft: GROUP_GAP - ITEM_GAP };

/** The entries of the "Ещё" menu: those of the overflowed items, each item set off by a separator. */
function moreEntries(items: readonly ToolbarItem[], overflowed: readonly string[]): PopoverEntry[] {
  return items
    .filter((item) => overflowed.includes(item.id))
    .flatMap((item, i) => item.entries.map((entry, j) => (i > 0 && j === 0 ? { ...entry, sepBefore: true } : entry)));
}

/**
 * The row at the top of the window: the panel toggles on the left, the document actions (or
 * the comparison controls) in the middle, the busy indicator and the inspector toggle on the
 * right. The busy indicator, the zoom label and the page count keep room for their widest texts,
 * and a document without scans the room of the enhancement's button, so the centred middle
 * items do not move when they change or from tab to tab. The middle items that do not fit move into the "Ещё" menu, lowest priority first;
 * their widths come from a copy of the row laid out off the screen, measured when the items
 * change and whenever an item's copy, a zone or the window changes size.
 */
export function Toolbar(props: ToolbarProps) {
  const { doc, compare, actions: a } = props;
  const [popover, setPopover] = useState<{ kind: PopoverKind; anchor: Point } | null>(null);
  const [overflow, setOverflow] = useState<OverflowLayout>(NO_OVERFLOW);
  const bar = useRef<HTMLDivElement>(null);
  const leading = useRef<HTMLDivElement>(null);
  const middle = useRef<HTMLDivElement>(null);
  const trailing = useRef<HTMLDivElement>(null);
  const measured = useRef<HTMLDivElement>(null);

  const openPopover = useCallback((kind: PopoverKind, button: HTMLElement) => {
    const box = button.getBoundingClientRect();
    setPopover({ kind, anchor: { x: box.left, y: box.bottom + 4 } });
  }, []);
  const context = { ...props, openPopover };
  const items = compare ? compareItems(context, compare) : documentItems(context);
  const latestItems = useRef(items);
  latestItems.current = items;

  const measure = useCallback(() => {
    const row = measured.current;
    const zone = middle.current;
    if (!row || !zone || !leading.current || !trailing.current) return;
    // A toolbar that is not laid out (as in a document without layout) has nothing to measure.
    if (bar.current?.getBoundingClientRect().width === 0) return;
    const boxes = [...row.children] as HTMLElement[];
    const next = layoutOverflow(
      latestItems.current.map((item, i) => ({ ...item, width: boxes[i]?.getBoundingClientRect().width ?? 0 })),
      {
        available: zone.getBoundingClientRect().width,
        leading: leading.current.getBoundingClientRect().width,
        trailing: trailing.current.getBoundingClientRect().width,
      },
    );
    setOverflow((now) => (sameOverflow(now, next) ? now : next));
  }, []);

  // The items are measured when their list changes and, where sizes can be watched, whenever an
  // item's measured copy or a zone changes size: a render that changes no width then forces no
  // layout of its own. The watcher answers after the frame's layout and before its paint, and its
  // change of overflow is drawn in that same frame. Without a watcher every render measures.
  const itemIds = items.map((item) => item.id).join(' ');
  const watched = typeof ResizeObserver !== 'undefined';
  useLayoutEffect(() => {
    if (!watched) measure();
  });
  useLayoutEffect(() => {
    if (watched) measure();
  }, [measure, itemIds, watched]);
  useEffect(() => {
    window.addEventListener('resize', measure);
    if (!watched) return () => window.removeEventListener('resize', measure);
    const observer = new ResizeObserver(() => flushSync(measure));
    for (const zone of [leading.current, middle.current, trailing.current]) if (zone) observer.observe(zone);
    for (const box of measured.current?.children ?? []) observer.observe(box);
    return () => {
      window.removeEventListener('resize', measure);
      observer.disconnect();
    };
  }, [measure, itemIds, watched]);

  // Out of reach of the pointer, the keys and assistive technology; React has no prop for it.
  useLayoutEffect(() => measured.current?.setAttribute('inert', ''), []);

  const visible = items.filter((item) => !overflow.overflowed.includes(item.id));
  const more = items.some((item) => !item.room && overflow.overflowed.includes(item.id));
  const busy = busyText(doc, compare);
  const boxClass = (item: ToolbarItem) => ['group', item.className, item.room && 'room'].filter(Boolean).join(' ');

  let entries: PopoverEntry[] = [];
  if (popover?.kind === 'more') entries = moreEntries(items, overflow.overflowed);
  else if (popover?.kind === 'zoom') entries = zoomEntries(props.zoom, a.setZoom);
  else if (popover) entries = items.find((item) => item.id === (popover.kind === 'export' ? 'export' : 'cmp-report'))?.entries ?? [];

  return (
    <div ref={bar} className="toolbar" role="toolbar" aria-label="Панель инструментов">
      <div ref={leading} className="zone">
        <IconButton
          icon="sidebar"
          label={buttonName('toggle-sidebar')}
          title={buttonTip('toggle-sidebar')}
          pressed={props.sidebarOn}
          onClick={a.toggleSidebar}
        />
        <IconButton
          icon="search"
          label={buttonName('find')}
          title={buttonTip('find')}
          pressed={props.searchOn}
          disabled={!doc || compare !== null}
          onClick={a.find}
        />
      </div>
      <div ref={middle} className="zone middle" style={overflow.indent > 0 ? { paddingLeft: overflow.indent } : undefined}>
        {visible.map((item, i) => (
          <div
            key={item.id}
            className={boxClass(item)}
            style={item.groupStart && i > 0 ? GROUP_MARGIN : undefined}
            aria-hidden={item.room ? 'true' : undefined}
          >
            {item.control}
          </div>
        ))}
        {more && (
          <button
            type="button"
            className="tb"
            aria-label="Ещё"
            title="Остальные действия"
            style={{ marginLeft: MORE_GAP }}
            onClick={(event) => openPopover('more', event.currentTarget)}
          >
            <Icon name="ellipsis" />
          </button>
        )}
      </div>
      <div ref={trailing} className="zone trailing">
        <div className="busy-room" data-room={BUSY_TEXT_ROOM}>
          {busy !== null && (
            <div className="busy-dot" role="status" aria-label={busy} title={busy}>
              <Icon name="spinner" size={16} />
              <span className="busy-label">{busy}</span>
            </div>
          )}
        </div>
        <IconButton
          icon="inspector"
          label={buttonName('toggle-inspector')}
          title={buttonTip('toggle-inspector')}
          pressed={props.inspectorOn}
          onClick={a.toggleInspector}
        />
      </div>
      <div ref={measured} className="zone" aria-hidden="true" style={MEASURED_ROW}>
        {items.map((item) => (
          <div key={item.id} className={boxClass(item)}>
            {item.control}
          </div>
        ))}
      </div>
      <Popover anchor={popover?.anchor ?? null} entries={entries} onClose={() => setPopover(null)} />
    </div>
  );
}
