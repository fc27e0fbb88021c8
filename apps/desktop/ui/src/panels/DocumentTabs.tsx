/** One entry of the tab strip: an open document or a comparison. */
export interface TabEntry {
  /** "doc-{id}" or "cmp-{id}". */
  key: string;
  label: string;
  /** The tooltip. */
  title: string;
  modified: boolean;
  active: boolean;
  kind: 'doc' | 'compare';
  activate: () => void;
  close: () => void;
}

export interface DocumentTabsProps {
  entries: TabEntry[];
  onOpen: () => void;
}

/** The strip of open tabs above the page area; drawn by the tab strip itself once it is part of the page. */
export function DocumentTabs(_props: DocumentTabsProps) {
  return null;
}
