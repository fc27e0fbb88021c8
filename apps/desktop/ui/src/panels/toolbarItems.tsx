/** The items of the toolbar's middle zone in document mode and in comparison mode. */
import type { ReactNode } from 'react';
import type { DocumentView } from '../commands';
import type { CompareToolbarState } from '../compare/useComparisons';
import { Icon } from '../widgets/Icon';
import type { PopoverEntry } from '../widgets/Popover';
import { IconButton } from './IconButton';
import { PageField } from './PageField';
import type { ToolbarProps } from './Toolbar';
import { changeCounter, zoomLabel } from './toolbarTexts';

export type PopoverKind = 'export' | 'zoom' | 'report' | 'more';

export interface ToolbarItem {
  id: string;
  /** The lowest overflows first. */
  priority: number;
  /** The item begins a group and is set off by a wider gap. */
  groupStart: boolean;
  /** A class of the item's box besides "group". */
  className?: string;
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
      control: <IconButton icon="folder" label="Открыть" title="Открыть PDF или картинку (⌘O)" disabled={busy} onClick={a.open} />,
      entries: [
        { id: 'open', label: 'Открыть…', key: '⌘O', disabled: busy, onSelect: a.open },
        { id: 'scan', label: 'Сканировать…', key: '⇧⌘N', disabled: busy, onSelect: a.scan },
      ],
    },
    {
      id: 'save',
      priority: 6,
      groupStart: false,
      control: (
        <IconButton icon="save" label="Сохранить" title="Сохранить (⌘S)" disabled={!ready || !doc.modified} onClick={a.save} />
      ),
      entries: [{ id: 'save', label: 'Сохранить', key: '⌘S', disabled: !ready || !doc.modified, onSelect: a.save }],
    },
    {
      id: 'print',
      priority: 4,
      groupStart: false,
      control: <IconButton icon="print" label="Печать" title="Печать (⌘P)" disabled={!ready} onClick={a.print} />,
      entries: [{ id: 'print', label: 'Печать…', key: '⌘P', disabled: !ready, onSelect: a.print }],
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
        { id: 'save-as', label: 'Сохранить как…', key: '⇧⌘S', disabled: !ready, onSelect: a.saveAs },
        { id: 'export-md', label: 'Экспорт в Markdown…', disabled: !ready, onSelect: a.exportMarkdown },
      ],
    },
    {
      id: 'compare',
      priority: 3,
      groupStart: false,
      control: (
        <IconButton
          icon="compare"
          label="Сравнить"
          title="Сравнить с другим документом (⌥⌘C)"
          disabled={busy}
          onClick={a.compareOpen}
        />
      ),
      entries: [{ id: 'compare', label: 'Сравнить с…', key: '⌥⌘C', disabled: busy, onSelect: a.compareOpen }],
    },
    {
      id: 'page',
      priority: 9,
      groupStart: true,
      className: 'page-field',
      control: <PageField doc={doc} ready={ready} goTo={a.goTo} />,
      entries: [
        { id: 'prev', label: 'Предыдущая страница', key: '⌘↑', disabled: !canPrev, onSelect: () => a.goTo(page - 1) },
        { id: 'next', label: 'Следующая страница', key: '⌘↓', disabled: !canNext, onSelect: () => a.goTo(page + 1) },
      ],
    },
    {
      id: 'zoom',
      priority: 5,
      groupStart: false,
      control: (
        <>
          <IconButton icon="zoomOut" label="Мельче" title="Мельче (⌘−)" disabled={!doc} onClick={a.zoomOut} />
          <button
            type="button"
            className="tb text"
            aria-label="Масштаб"
            title="Масштаб"
            disabled={!doc}
            onClick={(event) => p.openPopover('zoom', event.currentTarget)}
          >
            {zoomLabel(p.zoom)}
            {chevron}
          </button>
          <IconButton icon="zoomIn" label="Крупнее" title="Крупнее (⌘=)" disabled={!doc} onClick={a.zoomIn} />
        </>
      ),
      entries: [
        { id: 'zoom-in', label: 'Крупнее', key: '⌘=', disabled: !doc, onSelect: a.zoomIn },
        { id: 'zoom-out', label: 'Мельче', key: '⌘−', disabled: !doc, onSelect: a.zoomOut },
        { id: 'zoom-fit', label: 'По ширине окна', key: '⌘0', disabled: !doc, onSelect: () => a.setZoom('fit') },
      ],
    },
    {
      id: 'undo',
      priority: 4,
      groupStart: true,
      control: (
        <IconButton icon="undo" label="Отменить" title="Отменить (⌘Z)" disabled={!ready || !doc.canUndo} onClick={a.undo} />
      ),
      entries: [{ id: 'undo', label: 'Отменить', key: '⌘Z', disabled: !ready || !doc.canUndo, onSelect: a.undo }],
    },
    {
      id: 'rotate',
      priority: 2,
      groupStart: false,
      control: (
        <IconButton
          icon="rotateCw"
          label="Повернуть страницу"
          title="Повернуть страницу по часовой (⌘R), против — ⇧⌘R"
          disabled={!ready}
          onClick={() => a.rotate(90)}
        />
      ),
      entries: [
        { id: 'rotate-cw', label: 'Повернуть по часовой', key: '⌘R', disabled: !ready, onSelect: () => a.rotate(90) },
        { id: 'rotate-ccw', label: 'Повернуть против часовой', key: '⇧⌘R', disabled: !ready, onSelect: () => a.rotate(-90) },
      ],
    },
  ];
  if (doc?.enhance.available) items.push(enhanceItem(doc, ready, a.enhance));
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
            label="Предыдущее изменение"
            title="Предыдущее изменение (⌥⌘↑)"
            disabled={!canStep}
            onClick={a.comparePrev}
          />
          <span className="cmp-count">{changeCounter(compare)}</span>
          <IconButton
            icon="next"
            label="Следующее изменение"
            title="Следующее изменение (⌥⌘↓)"
            disabled={!canStep}
            onClick={a.compareNext}
          />
        </>
      ),
      entries: [
        { id: 'cmp-prev', label: 'Предыдущее изменение', key: '⌥⌘↑', disabled: !canStep, onSelect: a.comparePrev },
        { id: 'cmp-next', label: 'Следующее изменение', key: '⌥⌘↓', disabled: !canStep, onSelect: a.compareNext },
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
          title="Синхронная прокрутка (⌥⌘L)"
          aria-pressed={compare.sync}
          onClick={a.compareSync}
        >
          <Icon name="link" />
          Синхронно
        </button>
      ),
      entries: [{ id: 'cmp-sync', label: 'Синхронная прокрутка', key: '⌥⌘L', checked: compare.sync, onSelect: a.compareSync }],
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
        <button type="button" className="tb text primary-text" title="Закрыть сравнение (⌘W)" onClick={a.compareDone}>
          Готово
        </button>
      ),
      entries: [{ id: 'cmp-done', label: 'Готово', key: '⌘W', onSelect: a.compareDone }],
    },
  ];
}
