import { useCallback, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import type { CompareChange } from '../commands';
import { PageView } from '../pages/PageView';
import type { WordLayerSlot } from '../pages/PageSlot';
import type { ZoomSetting } from '../base/types';
import type { PageViewHandle } from '../pages/types';
import { WordLayer } from '../pages/WordLayer';
import { changeAtToken, changeAtWord, pageMarks, progressText, tokenMarks } from './changes';
import { pagePlaceTop, type PaneHandle } from './lineUp';
import { PaneHead } from './PaneHead';
import { TextPane, type TextPaneHandle } from './TextPane';
import type { CompareTab, Side } from '../state/compareTab';

export interface PaneRefs {
  page: MutableRefObject<PageViewHandle | null>;
  text: MutableRefObject<TextPaneHandle | null>;
}

/**
 * The handle of one pane, whichever kind shows it; null before the pane has drawn. A page
 * pane's geometry is read once, so places are found against one layout.
 */
export function paneHandle(refs: PaneRefs, pages: boolean): PaneHandle | null {
  if (pages) {
    const page = refs.page.current;
    if (!page) return null;
    const geometry = page.geometry();
    return { ...page, placeTop: (place) => pagePlaceTop(geometry, place) };
  }
  const text = refs.text.current;
  return text && { ...text, placeTop: (place) => text.lineTop(place.line) };
}

export interface ComparePaneProps {
  side: Side;
  tab: CompareTab;
  listed: CompareChange[];
  refs: PaneRefs;
  /** Pane A's width; pane B takes the rest. */
  width: number | null;
  onScroll: (side: Side) => void;
  /** The pane's pages or lines were laid out again. */
  onLayout: () => void;
  onLead: () => void;
  onSelect: (change: number | null) => void;
  onSwap: () => void;
  /** What follows the pane in the row: the splitter and the gutter after pane A. */
  after?: ReactNode;
}

/** One side: its head, then its pages or its text with the side's marks. */
export function ComparePane({ side, tab, listed, refs, width, onScroll, onLayout, onLead, onSelect, onSwap, after }: ComparePaneProps) {
  const info = tab.job[side];
  const running = tab.job.stage.stage !== 'done';
  const [zoom, setZoom] = useState<ZoomSetting>('fit');
  const { selected } = tab;
  const marks = useMemo(() => (info.pages ? pageMarks(listed, side, selected) : null), [info.pages, listed, side, selected]);
  const tokens = useMemo(() => (info.pages ? null : tokenMarks(listed, side, selected)), [info.pages, listed, side, selected]);

  const latestListed = useRef(listed);
  latestListed.current = listed;
  const wordLayer = useCallback(
    (slot: WordLayerSlot) => (
      <WordLayer
        slot={slot}
        marks={marks?.get(slot.page)}
        onWord={(wordId) => onSelect(changeAtWord(latestListed.current, side, slot.page, wordId))}
      />
    ),
    [marks, onSelect, side],
  );

  return (
    <>
      <div
        className="cmp-pane"
        style={width === null ? undefined : { flex: 'none', width }}
        onWheelCapture={onLead}
        onMouseDownCapture={onLead}
        onKeyDownCapture={onLead}
      >
        <PaneHead side={side} job={tab.job} running={running} onSwap={onSwap} />
        {info.pages && info.docId !== null ? (
          <PageView
            source={{ id: info.docId, pageCount: info.pageCount }}
            sizes={tab.sizes[side]}
            version={`${info.docId}:${info.ocrDone}`}
            zoom={zoom}
            onZoom={setZoom}
            handleRef={refs.page}
            onScrollPx={() => onScroll(side)}
            onLayout={onLayout}
            wordLayer={wordLayer}
          />
        ) : (
          <TextPane
            doc={tab.texts[side]}
            marks={tokens ?? NO_MARKS}
            handleRef={refs.text}
            onScrollPx={() => onScroll(side)}
            onLayout={onLayout}
            onPick={(index) => onSelect(changeAtToken(latestListed.current, side, index))}
            emptyText={running ? progressText(tab.job.stage) : 'Текст не извлечён'}
          />
        )}
      </div>
      {after}
    </>
  );
}

const NO_MARKS: ReadonlyMap<number, string> = new Map();
