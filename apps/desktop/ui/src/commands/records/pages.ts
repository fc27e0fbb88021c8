/** Arguments of the page operations. */

/** How `split_document` cuts a document: runs of `size` pages, or page ranges counted from 1. */
export type SplitRule =
  | { kind: 'every'; size: number }
  | { kind: 'ranges'; ranges: Array<[first: number, last: number]> };

/** One source of `merge_files`: an open tab or a file. */
export type MergeSource = { kind: 'document'; id: number } | { kind: 'file'; path: string };

/** An area to black out: [x, y, width, height] in points, y the bottom edge. */
export type RedactArea = [x: number, y: number, width: number, height: number];
