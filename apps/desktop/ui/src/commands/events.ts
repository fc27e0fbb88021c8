import { shellBridge } from './bridge';
import type { CompareStatus } from './records/compare';
import type { AccountChanged } from './records/account';
import type { AiEvent } from './records/assistant';
import type { ProgressPayload } from './records/recognition';

/** The program's events that the interface subscribes to, with their payloads. */
export interface EventPayloads {
  'ocr-progress': ProgressPayload;
  'enhance-progress': ProgressPayload;
  'compare-progress': CompareStatus;
  'ai-event': AiEvent;
  /** The platform account signed in or out, or a sign-in that ended without success. */
  'account-changed': AccountChanged;
  /** The id of a clicked item of the window's menu, such as "save-as". */
  menu: string;
  /** Download progress of a package update, while update_install_linux runs. */
  'update-progress': { done: number; total: number };
}

export type EventName = keyof EventPayloads;

/**
 * Subscribes to a program event from any sender. Answers the function that ends the
 * subscription; it may be called before the bridge has confirmed the subscription, which is
 * then ended as soon as it is made. A subscription the bridge refuses is dropped silently.
 */
export function listenEvent<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): () => void {
  return listenRaw(event, handler as (payload: unknown) => void);
}

/** `listenEvent` for event names outside the program's table (the shell's own events). */
export function listenRaw(event: string, handler: (payload: unknown) => void): () => void {
  let ended = false;
  let id: number | undefined;
  const bridge = shellBridge();
  bridge
    .listen(event, (payload) => {
      if (!ended) handler(payload);
    })
    .then((subscription) => {
      if (ended) bridge.unlisten(subscription);
      else id = subscription;
    })
    .catch(() => undefined);
  return () => {
    if (ended) return;
    ended = true;
    if (id !== undefined) bridge.unlisten(id);
  };
}
