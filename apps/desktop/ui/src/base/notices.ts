/** The notices over the page area: short information that goes away, and errors that stay. */

export type NoticeKind = 'info' | 'error';

export interface Notice {
  id: number;
  text: string;
  kind: NoticeKind;
}

/** At most this many notices are shown at once. */
export const MAX_NOTICES = 3;
/** An information notice goes away by itself after this many milliseconds. */
export const INFO_NOTICE_MS = 2500;

/**
 * The list after a new notice: a new information notice replaces the older information
 * notices, a new error keeps every notice; then only the last three stay.
 */
export function withNotice(list: readonly Notice[], notice: Notice): Notice[] {
  const kept = notice.kind === 'error' ? list : list.filter((n) => n.kind === 'error');
  return [...kept, notice].slice(-MAX_NOTICES);
}
