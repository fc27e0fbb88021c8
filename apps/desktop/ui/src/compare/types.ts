/** What the rest of the interface knows of a comparison. */

/** What the toolbar shows of the comparison shown. */
export interface CompareToolbarState {
  /** Listed changes. */
  count: number;
  /** The selected change among the listed ones, -1 when none. */
  index: number;
  sync: boolean;
  running: boolean;
  /** The report has arrived. */
  ready: boolean;
}

/** A comparison as the tab strip, tab cycling and the toolbar list it. */
export interface CompareEntry {
  id: number;
  /** The two sides' names joined by " ↔ ". */
  label: string;
  /** "Сравнение: " and the two sides' paths. */
  title: string;
  toolbar: CompareToolbarState;
}
