/** The items of the toolbar's middle zone in document mode and in comparison mode. */
import type { ReactNode } from 'react';
import type { DocumentView } from '../commands';
import { buttonName, buttonTip, keyText } from '../base/keys';
import type { CompareToolbarState } from '../state/compareTab';
import { Icon } from '../widgets/Icon';
import type { PopoverEntry } from '../widgets/Popover';
import { IconButton } from '../widgets/IconButton';
import { PageField } from './PageField';
import type { ToolbarProps } from './toolbarProps';
import { actionEntry, changeCounter, ZOOM_LABEL_ROOM, zoomLabel } from './toolbarTexts';

export type PopoverKind = 'export' | 'zoom' | 'report' | 'more';

export interface ToolbarItem {
  id: string;
  /** The lowest overflows first. */
  priority: number;
  /** The item begins a group and is set off by a wider gap. */
  groupStart: boolean;
  /** A class of the item's box besides "group". */
  className?: string;
  /** The item only keeps the room of a button that another document shows there: unseen, out of
   * reach, and standing for nothing in the "Ещё" menu. */
  room?: boolean;
  control: ReactNode;
  /** What stands for the item in the "Ещё" menu once it has overflowed. */
  entries: PopoverEntry[];
}

/** What the items need besides the toolbar's inputs: a way to open a popover at a button. */
export interface ItemContext extends ToolbarProps {
  openPopover: (kind: PopoverKind, button: HTMLElement) => void;
}

const chevron = <Icon name="chevronDown" size={12} />;

function enhanceItem(doc: DocumentView, ready: boolean, enhance: () => void): ToolbarItem {
  const { applied, running } = doc.enhance;
  const enabled = ready && !running;
  const label = applied ? 'Исходный вид' : 'Улучшить файл';
  let title = 'Улучшение идёт';
  if (enabled) title = applied ? 'Вернуть исходные картинки' : 'Выпрямить перекос, убрать шум, сделать текст чётче';
  return {
    id: 'enhance',
    priority: 1,
    groupStart: false,
    control: (
      <IconButton icon="enhance" label={label} title={title} toggle pressed={applied} disabled={!enabled} onClick={enhance} />
    ),
    entries: [{ id: 'enhance', label, disabled: !enabled, onSelect: enhance }],
  };
}

/**
 * The room of the enhancement's button for a document without scans to enhance, so that the
 * centred items stand where they stand for a scan, and do not move from tab to tab.
 */
const ENHANCE_ROOM: ToolbarItem = {
  id: 'enhance',
  priority: 1,
  groupStart: false,
  room: true,
  control: <span className="tb toggle" />,
  entries: [],
};

/** The items while no comparison is shown, in their list order. */
export function documentItems(p: ItemContext): ToolbarItem[] {
  const { doc, busy, actions: a } = p;
  const ready = doc !== null && !busy;
  const page = doc?.page ?? 0;
  const canPrev = ready && page > 0;
  const canNext = ready && doc !== null && page < doc.pageCount - 1;

  const items: ToolbarItem[] = [
    {
      id: 'open',
      priority: 7,
      groupStart: false,
      control: <IconButton icon="folder" label={buttonName('open')} title={buttonTip('open')} disabled={busy} onClick={a.open} />,
      entries: [
        actionEntry('open', 'open', { disabled: busy, onSelect: a.open }),
        actionEntry('scan', 'scan', { disabled: busy, onSelect: a.scan }),
      ],
    },
    {
      id: 'save',
      priority: 6,
      groupStart: false,
      control: (
        <IconButton icon="save" label={buttonName('save')} title={buttonTip('save')} disabled={!ready || !doc.modified} onClick={a.save} />
      ),
      entries: [actionEntry('save', 'save', { disabled: !ready || !doc.modified, onSelect: a.save })],
    },
    {
      id: 'print',
      priority: 4,
      groupStart: false,
      control: <IconButton icon="print" label={buttonName('print')} title={buttonTip('print')} disabled={!ready} onClick={a.print} />,
      entries: [actionEntry('print', 'print', { disabled: !ready, onSelect: a.print })],
    },
    {
      id: 'export',
      priority: 3,
      groupStart: false,
      control: (
        <IconButton
          icon="share"
          label="Экспорт"
          title="Сохранить как, экспорт"
          disabled={!ready}
          onClick={(button) => p.openPopover('export', button)}
        >
          {chevron}
        </IconButton>
      ),
      entries: [
        actionEntry('save-as', 'save-as', { disabled: !ready, onSelect: a.saveAs }),
        actionEntry('export-md', 'export-md', { disabled: !ready, onSelect: a.exportMarkdown }),
      ],
    },
    {
      id: 'compare',
      priority: 3,
      groupStart: false,
      control: (
        <IconButton icon="compare" label={buttonName('compare')} title={buttonTip('compare')} disabled={busy} onClick={a.compareOpen} />
      ),
      entries: [actionEntry('compare', 'compare', { disabled: busy, onSelect: a.compareOpen })],
    },
    {
      id: 'page',
      priority: 9,
      groupStart: true,
      className: 'page-field',
      control: <PageField doc={doc} ready={ready} goTo={a.goTo} />,
      entries: [
        actionEntry('prev', 'prev-page', { disabled: !canPrev, onSelect: () => a.goTo(page - 1) }),
        actionEntry('next', 'next-page', { disabled: !canNext, onSelect: () => a.goTo(page + 1) }),
      ],
    },
    {
      id: 'zoom',
      priority: 5,
      groupStart: false,
      control: (
        <>
          <IconButton icon="zoomOut" label={buttonName('zoom-out')} title={buttonTip('zoom-out')} disabled={!doc} onClick={a.zoomOut} />
          <button
            type="button"
            className="tb text"
            aria-label="Масштаб"
            title="Масштаб"
            disabled={!doc}
            onClick={(event) => p.openPopover('zoom', event.currentTarget)}
          >
            <span className="fixed-room" data-room={ZOOM_LABEL_ROOM[0]} data-room-2={ZOOM_LABEL_ROOM[1]}>
              <span>{zoomLabel(p.zoom)}</span>
            </span>
            {chevron}
          </button>
          <IconButton icon="zoomIn" label={buttonName('zoom-in')} title={buttonTip('zoom-in')} disabled={!doc} onClick={a.zoomIn} />
        </>
      ),
      entries: [
        actionEntry('zoom-in', 'zoom-in', { disabled: !doc, onSelect: a.zoomIn }),
        actionEntry('zoom-out', 'zoom-out', { disabled: !doc, onSelect: a.zoomOut }),
        actionEntry('zoom-fit', 'zoom-fit', { disabled: !doc, onSelect: () => a.setZoom('fit') }),
      ],
    },
    {
      id: 'undo',
      priority: 4,
      groupStart: true,
      control: (
        <IconButton icon="undo" label={buttonName('undo')} title={buttonTip('undo')} disabled={!ready || !doc.canUndo} onClick={a.undo} />
      ),
      entries: [actionEntry('undo', 'undo', { disabled: !ready || !doc.canUndo, onSelect: a.undo })],
    },
    {
      id: 'rotate',
      priority: 2,
      groupStart: false,
      control: (
        <IconButton
          icon="rotateCw"
          label={buttonName('rotate-cw')}
          title={`Повернуть страницу по часовой (${keyText('rotate-cw')}), против — ${keyText('rotate-ccw')}`}
          disabled={!ready}
          onClick={() => a.rotate(90)}
        />
      ),
      entries: [
        actionEntry('rotate-cw', 'rotate-cw', { disabled: !ready, onSelect: () => a.rotate(90) }),
        actionEntry('rotate-ccw', 'rotate-ccw', { disabled: !ready, onSelect: () => a.rotate(-90) }),
      ],
    },
  ];
  items.push(doc?.enhance.available ? enhanceItem(doc, ready, a.enhance) : ENHANCE_ROOM);
  return items;
}

/** The items while a comparison is shown, in their list order. */
export function compareItems(p: ItemContext, compare: CompareToolbarState): ToolbarItem[] {
  const { actions: a } = p;
  const canStep = compare.ready && compare.count > 0;
  return [
    {
      id: 'cmp-nav',
      priority: 9,
      groupStart: false,
      control: (
        <>
          <IconButton
            icon="prev"
            label={buttonName('compare-prev-change')}
            title={buttonTip('compare-prev-change')}
            disabled={!canStep}
            onClick={a.comparePrev}
          />
          <span className="cmp-count">{changeCounter(compare)}</span>
          <IconButton
            icon="next"
            label={buttonName('compare-next-change')}
            title={buttonTip('compare-next-change')}
            disabled={!canStep}
            onClick={a.compareNext}
          />
        </>
      ),
      entries: [
        actionEntry('cmp-prev', 'compare-prev-change', { disabled: !canStep, onSelect: a.comparePrev }),
        actionEntry('cmp-next', 'compare-next-change', { disabled: !canStep, onSelect: a.compareNext }),
      ],
    },
    {
      id: 'cmp-sync',
      priority: 6,
      groupStart: true,
      control: (
        <button
          type="button"
          className={compare.sync ? 'tb text on' : 'tb text'}
          title={buttonTip('compare-sync')}
          aria-pressed={compare.sync}
          onClick={a.compareSync}
        >
          <Icon name="link" />
          Синхронно
        </button>
      ),
      entries: [actionEntry('cmp-sync', 'compare-sync', { checked: compare.sync, onSelect: a.compareSync })],
    },
    {
      id: 'cmp-report',
      priority: 5,
      groupStart: false,
      control: (
        <button
          type="button"
          className="tb text"
          aria-label="Отчёт"
          title="Сохранить отчёт о сравнении"
          disabled={!compare.ready}
          onClick={(event) => p.openPopover('report', event.currentTarget)}
        >
          <Icon name="report" />
          Отчёт
          {chevron}
        </button>
      ),
      entries: [
        { id: 'cmp-md', label: 'Отчёт в Markdown…', disabled: !compare.ready, onSelect: () => a.compareReport('md') },
        { id: 'cmp-pdf', label: 'Отчёт в PDF…', disabled: !compare.ready, onSelect: () => a.compareReport('pdf') },
      ],
    },
    {
      id: 'cmp-done',
      priority: 10,
      groupStart: true,
      control: (
        <button type="button" className="tb text primary-text" title={`Закрыть сравнение (${keyText('close')})`} onClick={a.compareDone}>
          Готово
        </button>
      ),
      entries: [{ id: 'cmp-done', label: 'Готово', key: keyText('close'), onSelect: a.compareDone }],
    },
  ];
}
