/** The notices over the page area: short information that goes away, and errors that stay. */

export type NoticeKind = 'info' | 'error';

/** The tab a notice goes with ("doc-{id}", "cmp-{id}"), or null for the whole program. */
export type NoticeOwner = string | null;

export interface Notice {
  id: number;
  text: string;
  kind: NoticeKind;
  /** The tab it goes with; none or null: the whole program's. */
  owner?: NoticeOwner;
}

/** The key of a document's tab, which its notices go with. */
export const documentTabKey = (id: number) => `doc-${id}`;
/** The key of a comparison's tab. */
export const comparisonTabKey = (id: number) => `cmp-${id}`;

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
