import type { RefObject } from 'react';
import type { DocumentView } from '../commands';
import type { PageActions } from '../app/pageActionFlows';
import type { SidebarMode } from '../app/types';
import type { Search } from '../app/useSearch';

export interface SidebarProps {
  doc: DocumentView | null;
  mode: SidebarMode;
  onMode: (mode: SidebarMode) => void;
  /** The raster version: thumbnails are fetched again when it changes. */
  version: string;
  selected: number[];
  onSelect: (pages: number[]) => void;
  onGo: (page: number) => void;
  pageActions: PageActions;
  openSplit: () => void;
  search: Search;
  /** The search field, which the find request focuses. */
  inputRef: RefObject<HTMLInputElement>;
  /** A comparison is shown: the sidebar lists its changes instead. */
  comparisonShown: boolean;
}

/** The panel left of the page area; its thumbnails and search come with the sidebar itself. */
export function Sidebar(_props: SidebarProps) {
  return (
    <aside className="pane sidebar" role="complementary" aria-label="Боковая панель">
      <div className="head">
        <span className="title">Страницы</span>
      </div>
      <div className="scroll" />
    </aside>
  );
}
