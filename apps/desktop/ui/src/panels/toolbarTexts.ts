/** What the toolbar says: the zoom label and menu, the busy indicator and the change counter. */
import { actionLabel, keyText, type TextedAction } from '../base/keys';
import type { DocumentView } from '../commands';
import type { CompareToolbarState } from '../state/compareTab';
import type { ZoomSetting } from '../base/types';
import type { PopoverEntry } from '../widgets/Popover';

/** A menu entry that stands for an action: its label and key hint come from the key table. */
export function actionEntry(
  id: string,
  action: TextedAction,
  rest: Omit<PopoverEntry, 'id' | 'label' | 'key'>,
): PopoverEntry {
  return { id, label: actionLabel(action), key: keyText(action), ...rest };
}

/** The percentages offered in the zoom menu. */
export const ZOOM_CHOICES = [50, 75, 100, 125, 150, 200, 300, 400] as const;

/**
 * The widest zoom labels (zoom is held between 25 and 400 %) and busy text (counts of up to
 * three digits): the toolbar keeps room for them, so that its buttons stay where they are when
 * the text changes or the busy indicator comes and goes.
 */
export const ZOOM_LABEL_ROOM = ['По ширине', '888 %'] as const;
export const BUSY_TEXT_ROOM = 'Распознаю: 888 из 888 стр.';

export function zoomLabel(zoom: ZoomSetting): string {
  if (zoom === 'fit') return 'По ширине';
  if (zoom === 'page') return 'Страница';
  return `${Math.round(zoom)} %`;
}

/** The zoom menu: the three modes, then the fixed percentages; at 100 two entries are ticked. */
export function zoomEntries(zoom: ZoomSetting, setZoom: (zoom: ZoomSetting) => void): PopoverEntry[] {
  return [
    actionEntry('fit', 'zoom-fit', { checked: zoom === 'fit', onSelect: () => setZoom('fit') }),
    actionEntry('page', 'zoom-page', { checked: zoom === 'page', onSelect: () => setZoom('page') }),
    actionEntry('actual', 'zoom-actual', { checked: zoom === 100, onSelect: () => setZoom(100) }),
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
