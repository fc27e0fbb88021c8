/**
 * The window's drag-and-drop events, loaded on demand by the interface's root: the page only
 * needs them inside the program's window.
 */
import { DRAG_DROP_EVENTS, hasShellBridge, type DragDropPayload } from './bridge';
import { listenRaw } from './events';

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: DragDropPayload['position'] }
  | { type: 'over'; position: DragDropPayload['position'] }
  | { type: 'drop'; paths: string[]; position: DragDropPayload['position'] }
  | { type: 'leave' };

const NO_POSITION = { x: 0, y: 0 };

function readPayload(payload: unknown): DragDropPayload {
  const p = (payload ?? {}) as Partial<DragDropPayload>;
  return {
    paths: Array.isArray(p.paths) ? p.paths.filter((x): x is string => typeof x === 'string') : [],
    position: p.position ?? NO_POSITION,
  };
}

/**
 * Registers `handler` for the drag-and-drop events of the current window. Answers the function
 * that removes it. Outside the program's window there are no such events and nothing is done.
 */
export function onDragDropEvent(handler: (event: DragDropEvent) => void): () => void {
  if (!hasShellBridge()) return () => undefined;
  const stops = [
    listenRaw(DRAG_DROP_EVENTS.enter, (p) => {
      const { paths, position } = readPayload(p);
      handler({ type: 'enter', paths, position });
    }),
    listenRaw(DRAG_DROP_EVENTS.over, (p) => handler({ type: 'over', position: readPayload(p).position })),
    listenRaw(DRAG_DROP_EVENTS.drop, (p) => {
      const { paths, position } = readPayload(p);
      handler({ type: 'drop', paths, position });
    }),
    listenRaw(DRAG_DROP_EVENTS.leave, () => handler({ type: 'leave' })),
  ];
  return () => stops.forEach((stop) => stop());
}
