import {
  memo,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from 'react';
import type { DocumentView } from '../commands';
import type { PictureVersions } from '../base/pictureVersions';
import { Popover } from '../widgets/Popover';
import type { Point } from '../widgets/popoverPlacement';
import { pageMenuEntries, type PageListActions } from './pageMenu';
import {
  AUTOSCROLL_EDGE,
  AUTOSCROLL_STEP,
  clickSelection,
  DRAG_THRESHOLD,
  dropTargetAt,
  droppedOrder,
  GHOST_OFFSET,
  arrowTarget,
  tabStopOf,
  type ClickKind,
} from './thumbnailGestures';
import { useDrawnThumbnails } from './useDrawnThumbnails';
import { useThumbnails } from './useThumbnails';

export interface ThumbnailListProps {
  doc: DocumentView | null;
  /** The page view has shown a picture of the document's pages. */
  pictureShown: boolean;
  /** A page's thumbnail is fetched again when its version changes. */
  versions: PictureVersions;
  selected: number[];
  onSelect: (pages: number[]) => void;
  onGo: (page: number) => void;
  pageActions: PageListActions;
  openSplit: () => void;
}

const TOOLTIP = 'Клик — перейти; Shift или Ctrl — выделить несколько; перетащите, чтобы изменить порядок; правая кнопка — действия';
const PRIMARY_BUTTON = 0;
const DRAGGING_CLASS = 'dragging-page';

/** The press in progress on a thumbnail, from the press to the next release anywhere. */
interface DragRecord {
  page: number;
  x: number;
  y: number;
  moved: boolean;
  shift: boolean;
  toggle: boolean;
}

interface ThumbHandlers {
  press: (event: ReactMouseEvent, page: number) => void;
  menu: (event: ReactMouseEvent, page: number) => void;
  /** A click from the keyboard (Enter or Space on a focused thumbnail). */
  keyClick: (page: number) => void;
}

interface ThumbProps {
  page: number;
  className: string;
  current: boolean;
  /** The list's one Tab stop: the other thumbnails are reached with the arrows. */
  tabStop: boolean;
  url: string | undefined;
  /** The placeholder's proportions while the picture is missing. */
  aspect: string;
  /** Off while the thumbnails' menu is open: the tooltip would cover it. */
  tooltip: boolean;
  handlers: ThumbHandlers;
}

const Thumb = memo(function Thumb({ page, className, current, tabStop, url, aspect, tooltip, handlers }: ThumbProps) {
  return (
    <button
      type="button"
      className={className}
      tabIndex={tabStop ? 0 : -1}
      data-page={page}
      aria-label={`Страница ${page + 1}`}
      aria-current={current ? 'page' : undefined}
      title={tooltip ? TOOLTIP : undefined}
      onMouseDown={(event) => handlers.press(event, page)}
      onContextMenu={(event) => handlers.menu(event, page)}
      onClick={(event) => event.detail === 0 && handlers.keyClick(page)}
    >
      {url ? (
        <img className="pic" src={url} alt="" draggable={false} />
      ) : (
        <span className="pic wait" style={{ aspectRatio: aspect }}>
          …
        </span>
      )}
      <span className="num">{page + 1}</span>
    </button>
  );
});

/**
 * The pages of the active document as thumbnails. A click goes to a page, Shift selects a
 * range from the anchor and Ctrl or Cmd adds or removes a page; a press that moves 6 pixels
 * becomes a drag that moves the pressed page to where it is dropped; a right click opens the
 * page actions; Backspace and Delete delete the selected pages, Ctrl+A selects every page. The
 * list is one Tab stop, the thumbnail of the current page (or the one last reached): the arrows,
 * Home and End move between the thumbnails, Enter or Space goes to the page.
 */
export function ThumbnailList(props: ThumbnailListProps) {
  const { doc, versions, selected } = props;
  const list = useRef<HTMLDivElement>(null);
  const drawn = useDrawnThumbnails(doc, props.pictureShown);
  const pictures = useThumbnails(doc, versions, list, drawn);
  const [dragged, setDragged] = useState<number | null>(null);
  const [dropTarget, setDropTarget] = useState<number | null>(null);
  const [ghostAt, setGhostAt] = useState<Point | null>(null);
  const [menu, setMenu] = useState<{ at: Point; pages: number[] } | null>(null);
  // The thumbnail the focus is on, of this document, while the focus is in the list.
  const [focused, setFocused] = useState<{ id: number; page: number } | null>(null);
  const anchor = useRef<{ id: number; page: number } | null>(null);
  const target = useRef<number | null>(null);
  const endDrag = useRef<(() => void) | null>(null);
  const latest = useRef(props);
  latest.current = props;

  // Each new view of the document brings the current page's thumbnail into view.
  useEffect(() => {
    list.current?.querySelector('.thumb.current')?.scrollIntoView?.({ block: 'nearest' });
  }, [doc]);

  useEffect(() => () => endDrag.current?.(), []);

  const [handlers] = useState<ThumbHandlers>(() => {
    const anchorPage = () => {
      const view = latest.current.doc;
      return view && anchor.current?.id === view.id ? anchor.current.page : null;
    };
    const click = (kind: ClickKind, page: number) => {
      const view = latest.current.doc;
      if (!view) return;
      const outcome = clickSelection(kind, page, latest.current.selected, anchorPage(), view.page);
      if (outcome.anchor !== null) anchor.current = { id: view.id, page: outcome.anchor };
      latest.current.onSelect(outcome.selected);
      if (outcome.go) latest.current.onGo(page);
    };
    const drop = (page: number) => {
      const view = latest.current.doc;
      const at = target.current;
      if (!view || at === null) return;
      const order = droppedOrder(view.pageCount, page, at);
      if (order) void latest.current.pageActions.reorderPages(order);
    };
    const move = (drag: DragRecord, event: MouseEvent) => {
      const area = list.current;
      if (!area) return;
      if (!drag.moved) {
        if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_THRESHOLD) return;
        drag.moved = true;
        setDragged(drag.page);
        document.body.classList.add(DRAGGING_CLASS);
      }
      setGhostAt({ x: event.clientX + GHOST_OFFSET, y: event.clientY + GHOST_OFFSET });
      const middles = [...area.querySelectorAll<HTMLElement>('.thumb')].map((thumb) => {
        const box = thumb.getBoundingClientRect();
        return box.top + box.height / 2;
      });
      target.current = dropTargetAt(middles, event.clientY);
      setDropTarget(target.current);
      const box = area.getBoundingClientRect();
      if (event.clientY < box.top + AUTOSCROLL_EDGE) area.scrollTop -= AUTOSCROLL_STEP;
      else if (event.clientY > box.bottom - AUTOSCROLL_EDGE) area.scrollTop += AUTOSCROLL_STEP;
    };

    return {
      press: (event, page) => {
        if (event.button !== PRIMARY_BUTTON) return;
        event.preventDefault();
        list.current?.focus();
        const view = latest.current.doc;
        if (view) setFocused({ id: view.id, page });
        endDrag.current?.();
        const drag: DragRecord = {
          page,
          x: event.clientX,
          y: event.clientY,
          moved: false,
          shift: event.shiftKey,
          toggle: event.ctrlKey || event.metaKey,
        };
        const onMove = (e: MouseEvent) => move(drag, e);
        const stop = () => {
          window.removeEventListener('mousemove', onMove);
          window.removeEventListener('mouseup', onUp);
          document.body.classList.remove(DRAGGING_CLASS);
          setDragged(null);
          setDropTarget(null);
          setGhostAt(null);
          endDrag.current = null;
        };
        const onUp = () => {
          stop();
          if (drag.moved) drop(drag.page);
          else click(drag.shift ? 'range' : drag.toggle ? 'toggle' : 'plain', drag.page);
          target.current = null;
        };
        window.addEventListener('mousemove', onMove);
        window.addEventListener('mouseup', onUp);
        endDrag.current = stop;
      },
      menu: (event, page) => {
        event.preventDefault();
        event.stopPropagation();
        const view = latest.current.doc;
        if (!view) return;
        let pages = latest.current.selected;
        if (!pages.includes(page)) {
          pages = [page];
          anchor.current = { id: view.id, page };
          latest.current.onSelect(pages);
        }
        setMenu({ at: { x: event.clientX, y: event.clientY }, pages });
      },
      keyClick: (page) => click('plain', page),
    };
  });

  if (!doc) {
    return (
      <div className="scroll">
        <p className="hint-text">Откройте документ, чтобы увидеть страницы.</p>
      </div>
    );
  }

  const stop = tabStopOf(focused?.id === doc.id ? focused.page : null, doc.page, drawn.count);
  const onFocus = (event: FocusEvent) => {
    const page = Number((event.target as HTMLElement).dataset.page);
    if (Number.isInteger(page)) setFocused({ id: doc.id, page });
  };
  const onBlur = (event: FocusEvent) => {
    if (!(event.relatedTarget instanceof Node && list.current?.contains(event.relatedTarget))) setFocused(null);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const next = arrowTarget(event, stop, drawn.count);
    if (next !== null) {
      event.preventDefault();
      setFocused({ id: doc.id, page: next });
      list.current?.querySelector<HTMLElement>(`.thumb[data-page="${next}"]`)?.focus();
    } else if ((event.key === 'Backspace' || event.key === 'Delete') && selected.length > 0) {
      event.preventDefault();
      void props.pageActions.deletePages(selected);
    } else if ((event.ctrlKey || event.metaKey) && (event.key.toLowerCase() === 'a' || event.code === 'KeyA')) {
      event.preventDefault();
      props.onSelect(Array.from({ length: doc.pageCount }, (_, i) => i));
    }
  };

  const marked = new Set(selected.length >= 2 ? selected : []);
  const aspect = `${doc.widthPt} / ${doc.heightPt}`;
  const ghostPicture = dragged !== null ? pictures.get(dragged)?.url : undefined;
  const ghostStyle: CSSProperties | undefined = ghostAt ? { left: ghostAt.x, top: ghostAt.y } : undefined;

  return (
    <div ref={list} className="scroll" tabIndex={-1} onKeyDown={onKeyDown} onFocus={onFocus} onBlur={onBlur}>
      {Array.from({ length: drawn.count }, (_, page) => {
        const classes = [
          'thumb',
          page === doc.page && 'current',
          marked.has(page) && 'selected',
          dropTarget === page && 'drop-before',
          dragged === page && 'dragging',
        ];
        return (
          <Thumb
            key={page}
            page={page}
            className={classes.filter(Boolean).join(' ')}
            current={page === doc.page}
            tabStop={page === stop}
            url={pictures.get(page)?.url}
            aspect={aspect}
            tooltip={menu === null}
            handlers={handlers}
          />
        );
      })}
      {dropTarget === doc.pageCount && <div className="drop-end" />}
      {dragged !== null && ghostStyle && (
        <div className="drag-ghost" style={ghostStyle}>
          {ghostPicture ? <img src={ghostPicture} alt="" /> : <span className="pic">{dragged + 1}</span>}
          <span className="num">{dragged + 1}</span>
        </div>
      )}
      <Popover
        anchor={menu?.at ?? null}
        entries={menu ? pageMenuEntries(menu.pages, doc.pageCount, props.pageActions, props.openSplit) : []}
        onClose={() => setMenu(null)}
      />
    </div>
  );
}
