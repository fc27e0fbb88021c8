import { useState, type ReactNode } from 'react';
import type { DocumentView } from '../commands';
import type { PictureVersions } from '../base/pictureVersions';
import type { SidebarMode } from '../base/types';
import { Icon } from '../widgets/Icon';
import { Popover } from '../widgets/Popover';
import type { Point } from '../widgets/popoverPlacement';
import type { PageListActions } from './pageMenu';
import { ThumbnailList } from './ThumbnailList';

export interface SidebarProps {
  doc: DocumentView | null;
  /** The page view has shown a picture of the document's pages. */
  pictureShown: boolean;
  mode: SidebarMode;
  onMode: (mode: SidebarMode) => void;
  /** The picture versions: a page's thumbnail is fetched again when its version changes. */
  versions: PictureVersions;
  selected: number[];
  onSelect: (pages: number[]) => void;
  onGo: (page: number) => void;
  pageActions: PageListActions;
  openSplit: () => void;
  /** The search, shown in place of the pages in search mode. */
  searchPanel: ReactNode;
  /** The changes of the comparison shown, listed instead of the pages; null while none is shown. */
  changeList: ReactNode | null;
}

const MODE_LABELS: Record<SidebarMode, string> = { pages: 'Страницы', search: 'Поиск' };

/**
 * The panel left of the page area: the page thumbnails or the search, switched from its head;
 * while a comparison is shown, the comparison's changes.
 */
export function Sidebar(props: SidebarProps) {
  const { doc, mode } = props;
  const [menuAt, setMenuAt] = useState<Point | null>(null);

  if (props.changeList !== null) {
    return (
      <aside className="pane sidebar" role="complementary" aria-label="Боковая панель">
        <div className="head">
          <span className="title">Изменения</span>
        </div>
        {props.changeList}
      </aside>
    );
  }

  const modes = (Object.keys(MODE_LABELS) as SidebarMode[]).map((id) => ({
    id,
    label: MODE_LABELS[id],
    checked: id === mode,
    onSelect: () => props.onMode(id),
  }));

  return (
    <aside className="pane sidebar" role="complementary" aria-label="Боковая панель">
      <div className="head">
        <button
          type="button"
          className="tb text"
          aria-haspopup="menu"
          onClick={(event) => {
            const box = event.currentTarget.getBoundingClientRect();
            setMenuAt({ x: box.left, y: box.bottom + 4 });
          }}
        >
          {MODE_LABELS[mode]}
          <Icon name="chevronDown" size={12} />
        </button>
      </div>
      {mode === 'pages' ? (
        <ThumbnailList
          doc={doc}
          pictureShown={props.pictureShown}
          versions={props.versions}
          selected={props.selected}
          onSelect={props.onSelect}
          onGo={props.onGo}
          pageActions={props.pageActions}
          openSplit={props.openSplit}
        />
      ) : (
        props.searchPanel
      )}
      <Popover anchor={menuAt} entries={modes} onClose={() => setMenuAt(null)} />
    </aside>
  );
}
