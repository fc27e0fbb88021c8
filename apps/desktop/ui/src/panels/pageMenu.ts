import { actionLabel, FIELD_KEYS } from '../base/keys';
import type { PopoverEntry } from '../widgets/Popover';

/** The page actions that the thumbnails' menu, keys and drags run; pages are 0-based. */
export interface PageListActions {
  deletePages(pages?: readonly number[]): Promise<void>;
  extractPages(pages?: readonly number[]): Promise<void>;
  insertBlankAfter(page?: number): Promise<void>;
  insertFilesAfter(page?: number): Promise<void>;
  rotatePages(pages: readonly number[] | undefined, delta: 90 | -90): Promise<void>;
  reorderPages(order: number[]): Promise<void>;
}

/** The context menu of thumbnails for `pages` (0-based, ascending, at least one) of a document. */
export function pageMenuEntries(
  pages: readonly number[],
  pageCount: number,
  actions: PageListActions,
  openSplit: () => void,
): PopoverEntry[] {
  const n = pages.length;
  const last = Math.max(...pages);
  const list = [...pages];
  return [
    {
      id: 'delete',
      label: n > 1 ? `Удалить страницы (${n})` : 'Удалить страницу',
      key: FIELD_KEYS.deletePages,
      disabled: n >= pageCount,
      onSelect: () => void actions.deletePages(list),
    },
    {
      id: 'extract',
      label: n > 1 ? `Извлечь страницы (${n}) в новый файл…` : 'Извлечь страницу в новый файл…',
      onSelect: () => void actions.extractPages(list),
    },
    {
      id: 'blank',
      label: 'Вставить пустую страницу после',
      sepBefore: true,
      onSelect: () => void actions.insertBlankAfter(last),
    },
    { id: 'file', label: 'Вставить страницы из файла после…', onSelect: () => void actions.insertFilesAfter(last) },
    { id: 'rot-cw', label: actionLabel('rotate-cw'), sepBefore: true, onSelect: () => void actions.rotatePages(list, 90) },
    { id: 'rot-ccw', label: actionLabel('rotate-ccw'), onSelect: () => void actions.rotatePages(list, -90) },
    { id: 'split', label: actionLabel('split'), sepBefore: true, onSelect: openSplit },
  ];
}
