/** What the toolbar says: the zoom label and menu, the busy indicator and the change counter. */
import type { DocumentView } from '../commands';
import type { CompareToolbarState } from '../compare/useComparisons';
import type { ZoomSetting } from '../pages/types';
import type { PopoverEntry } from '../widgets/Popover';

/** The percentages offered in the zoom menu. */
export const ZOOM_CHOICES = [50, 75, 100, 125, 150, 200, 300, 400] as const;

export function zoomLabel(zoom: ZoomSetting): string {
  if (zoom === 'fit') return 'По ширине';
  if (zoom === 'page') return 'Страница';
  return `${Math.round(zoom)} %`;
}

/** The zoom menu: the three modes, then the fixed percentages; at 100 two entries are ticked. */
export function zoomEntries(zoom: ZoomSetting, setZoom: (zoom: ZoomSetting) => void): PopoverEntry[] {
  return [
    { id: 'fit', label: 'По ширине окна', key: '⌘0', checked: zoom === 'fit', onSelect: () => setZoom('fit') },
    { id: 'page', label: 'Страница целиком', key: '⌘9', checked: zoom === 'page', onSelect: () => setZoom('page') },
    { id: 'actual', label: 'Реальный размер', key: '⌘1', checked: zoom === 100, onSelect: () => setZoom(100) },
    ...ZOOM_CHOICES.map(
      (percent, i): PopoverEntry => ({
        id: `z${percent}`,
        label: `${percent} %`,
        checked: zoom === percent,
        sepBefore: i === 0,
        onSelect: () => setZoom(percent),
      }),
    ),
  ];
}

/**
 * The busy indicator's text, or null while nothing long runs: a running comparison first, then
 * the enhancement, then recognition of the active document.
 */
export function busyText(doc: DocumentView | null, compare: CompareToolbarState | null): string | null {
  if (compare?.running) return 'Сравниваю';
  if (doc?.enhance.running) return `Улучшаю: ${doc.enhance.done} из ${doc.enhance.total} стр.`;
  if (doc?.ocr.running) return `Распознаю: ${doc.ocr.pagesDone.length} из ${doc.ocr.pagesToRecognize.length} стр.`;
  return null;
}

/** The counter between the change arrows: "3 из 17", "– из 17", "нет изменений" or "…". */
export function changeCounter(compare: CompareToolbarState): string {
  if (compare.count === 0) return compare.ready ? 'нет изменений' : '…';
  return `${compare.index >= 0 ? compare.index + 1 : '–'} из ${compare.count}`;
}
