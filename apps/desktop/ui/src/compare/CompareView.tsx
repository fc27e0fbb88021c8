import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { Icon } from '../widgets/Icon';
import { Splitter } from '../widgets/Splitter';
import { progressText } from './changes';
import { ChangeGutter, GUTTER_WIDTH } from './ChangeGutter';
import { ComparePane, paneHandle, type PaneRefs } from './ComparePane';
import { anchorMap, changeBands, changeScrollTops, followingScrollTop, type ChangeBand } from './lineUp';
import { listedOf, type CompareTab, type Side } from '../state/compareTab';

/** The narrowest a pane may be. */
export const MIN_PANE_WIDTH = 320;
/** The pane heads' height; the gutter has a blank head as high. */
export const PANE_HEAD_HEIGHT = 36;

export interface CompareViewProps {
  tab: CompareTab;
  onSelect: (change: number | null) => void;
  onSwap: () => void;
  onClose: () => void;
}

/** Pane A's width: the chosen one or half of the room, held so that both panes keep 320 px. */
export function paneWidthBounds(viewWidth: number): { min: number; max: number; initial: number } {
  const max = Math.max(MIN_PANE_WIDTH, viewWidth - GUTTER_WIDTH - MIN_PANE_WIDTH);
  const initial = Math.max(MIN_PANE_WIDTH, (viewWidth - GUTTER_WIDTH) / 2);
  return { min: MIN_PANE_WIDTH, max, initial: Math.min(max, initial) };
}

/** The element's client size, measured at once and whenever it is resized. */
function useSize(ref: MutableRefObject<HTMLElement | null>): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () =>
      setSize((s) => (s.width === el.clientWidth && s.height === el.clientHeight ? s : { width: el.clientWidth, height: el.clientHeight }));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}


/**
 * A running comparison's two sides, "Было" left and "Стало" right, with their changes marked,
 * the bands between them, scrolling in step along the anchors, and the progress overlay or
 * the banner of identical texts above them.
 */
export function CompareView({ tab, onSelect, onSwap, onClose }: CompareViewProps) {
  const { job, report, selected } = tab;
  const running = job.stage.stage !== 'done';
  const viewRef = useRef<HTMLDivElement | null>(null);
  const size = useSize(viewRef);
  const [chosenWidth, setChosenWidth] = useState<number | null>(null);
  const [bands, setBands] = useState<ChangeBand[]>([]);
  const leading = useRef<Side>('a');
  /** Panes whose scroll the view set itself in this frame. */
  const ignoring = useRef<Record<Side, boolean>>({ a: false, b: false });
  const [refs] = useState((): Record<Side, PaneRefs> => ({
    a: { page: { current: null }, text: { current: null } },
    b: { page: { current: null }, text: { current: null } },
  }));

  const { showMinor, showDoubtful, kinds } = tab;
  const listed = useMemo(
    () => listedOf({ report, showMinor, showDoubtful, kinds }),
    [report, showMinor, showDoubtful, kinds],
  );

  const latest = useRef({ tab, listed });
  latest.current = { tab, listed };

  const handles = useCallback(() => {
    const { job: now } = latest.current.tab;
    const a = paneHandle(refs.a, now.a.pages);
    const b = paneHandle(refs.b, now.b.pages);
    return a && b ? { a, b, map: anchorMap(latest.current.tab.report?.anchors ?? [], a, b) } : null;
  }, [refs]);

  // Bands are computed in the next animation frame; a request still pending gives way to the new one.
  const bandFrame = useRef(0);
  const requestBands = useCallback(() => {
    cancelAnimationFrame(bandFrame.current);
    bandFrame.current = requestAnimationFrame(() => {
      const panes = handles();
      setBands(panes ? changeBands(latest.current.listed, panes.a, panes.b, panes.map, latest.current.tab.selected) : []);
    });
  }, [handles]);
  useEffect(() => () => cancelAnimationFrame(bandFrame.current), []);

  /**
   * Scrolls the view sets itself are not taken as the user's until the next frame; only the
   * panes it scrolls are ignored, so the leading pane keeps driving meanwhile.
   */
  const scrollItself = useCallback(
    (sides: Side[], work: () => void) => {
      for (const side of sides) ignoring.current[side] = true;
      work();
      requestAnimationFrame(() => {
        for (const side of sides) ignoring.current[side] = false;
        requestBands();
      });
    },
    [requestBands],
  );

  const onScroll = useCallback(
    (side: Side) => {
      requestBands();
      if (!latest.current.tab.sync || ignoring.current[side] || leading.current !== side) return;
      const panes = handles();
      if (!panes) return;
      const [own, other] = side === 'a' ? [panes.a, panes.b] : [panes.b, panes.a];
      scrollItself([side === 'a' ? 'b' : 'a'], () => other.setScrollTop(followingScrollTop(panes.map, side, own, other)));
    },
    [handles, requestBands, scrollItself],
  );

  const { sizes, texts, jumpSeq } = tab;
  useEffect(requestBands, [requestBands, size, listed, selected, sizes, texts]);

  // The selected change one third of the way down both panes, whether the panes scroll in step or not.
  useEffect(() => {
    const change = selected === null ? undefined : latest.current.tab.report?.changes[selected];
    const panes = change && handles();
    if (!change || !panes) return;
    const tops = changeScrollTops(change, panes.a, panes.b, panes.map);
    if (!tops) return;
    scrollItself(['a', 'b'], () => {
      panes.a.setScrollTop(tops.a);
      panes.b.setScrollTop(tops.b);
    });
  }, [selected, jumpSeq, handles, scrollItself]);

  const bounds = paneWidthBounds(size.width);
  const widthA = Math.min(bounds.max, Math.max(bounds.min, chosenWidth ?? bounds.initial));
  const identical = !running && report?.summary.identical === true;

  return (
    <div ref={viewRef} className="compare">
      {(['a', 'b'] as const).map((side) => (
        <ComparePane
          key={side}
          side={side}
          tab={tab}
          listed={listed}
          refs={refs[side]}
          width={side === 'a' ? widthA : null}
          onScroll={onScroll}
          onLayout={requestBands}
          onLead={() => (leading.current = side)}
          onSelect={onSelect}
          onSwap={onSwap}
          after={
            side === 'a' && (
              <>
                <Splitter width={widthA} min={bounds.min} max={bounds.max} onWidth={setChosenWidth} />
                <div className="cmp-gutter">
                  <div className="gutter-head" />
                  <ChangeGutter bands={bands} height={Math.max(0, size.height - PANE_HEAD_HEIGHT)} onPick={onSelect} />
                </div>
              </>
            )
          }
        />
      ))}
      {running && (
        <div className="cmp-overlay" role="status">
          <span className="busy-dot">
            <Icon name="spinner" size={16} />
          </span>
          {progressText(job.stage)}
        </div>
      )}
      {identical && (
        <div className="cmp-banner" role="status">
          <Icon name="check" size={16} />
          Различий нет: тексты совпадают на 100 %.
          <button type="button" className="secondary" onClick={onClose}>
            Готово
          </button>
        </div>
      )}
    </div>
  );
}
