import { Fragment, memo, useLayoutEffect, useRef, type MutableRefObject } from 'react';
import type { CompareBlock, CompareDocument } from '../commands';

/** The text pane's handle, placed into its owner's ref on every render. */
export interface TextPaneHandle {
  scrollTop: () => number;
  setScrollTop: (offset: number) => void;
  clientHeight: () => number;
  scrollHeight: () => number;
  /** The top of the first drawn line that starts with source line `line`, in content pixels. */
  lineTop: (line: number) => number | null;
}

export interface TextPaneProps {
  doc: Pick<CompareDocument, 'blocks'> | null;
  /** Mark classes by token index. */
  marks: ReadonlyMap<number, string>;
  handleRef?: MutableRefObject<TextPaneHandle | null>;
  onScrollPx?: (offset: number) => void;
  /** The pane was resized, so its lines may wrap anew. */
  onLayout?: () => void;
  /** A press on a marked token, with its token index. */
  onPick?: (index: number) => void;
  /** Shown without a doc. */
  emptyText: string;
}

const BLOCK_CLASS: Record<string, string> = { heading: 't-heading', tableRow: 't-row', listItem: 't-item' };

/** The blocks as elements; token indexes run over blocks, lines and tokens in order. */
function TextBody({ blocks, marks }: { blocks: readonly CompareBlock[]; marks: ReadonlyMap<number, string> }) {
  let index = 0;
  return (
    <div className="text-body">
      {blocks.map((block, b) => (
        <div key={b} className={BLOCK_CLASS[block.kind] ?? 't-para'}>
          {block.lines.map((line, l) => (
            <div key={l} className="t-line" data-line={line.tokens[0]?.place.line}>
              {line.tokens.map((token, t) => {
                const at = index++;
                const mark = marks.get(at);
                let classes = mark ? `t-tok mark ${mark}` : 't-tok';
                if (token.boilerplate) classes += ' t-boiler';
                return (
                  <Fragment key={t}>
                    {t > 0 && ' '}
                    <span className={classes} data-index={at}>
                      {token.text}
                    </span>
                  </Fragment>
                );
              })}
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

const MemoBody = memo(TextBody);

/**
 * A side's extracted text as paper: blocks of lines of tokens, the changed tokens marked. The
 * texts are drawn as text nodes only. Every scroll reports its offset.
 */
export function TextPane({ doc, marks, handleRef, onScrollPx, onLayout, onPick, emptyText }: TextPaneProps) {
  const paneRef = useRef<HTMLDivElement>(null);
  const lines = useRef<Map<number, HTMLElement> | null>(null);
  const latest = useRef({ onScrollPx, onLayout, onPick });
  latest.current = { onScrollPx, onLayout, onPick };

  useLayoutEffect(() => {
    const pane = paneRef.current;
    if (!pane || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => latest.current.onLayout?.());
    observer.observe(pane);
    return () => observer.disconnect();
  }, []);

  // The first drawn line of each source line, found again once the text has changed.
  useLayoutEffect(() => {
    lines.current = null;
  }, [doc]);

  useLayoutEffect(() => {
    if (!handleRef) return;
    handleRef.current = {
      scrollTop: () => paneRef.current?.scrollTop ?? 0,
      setScrollTop: (offset) => {
        if (paneRef.current) paneRef.current.scrollTop = offset;
      },
      clientHeight: () => paneRef.current?.clientHeight ?? 0,
      scrollHeight: () => paneRef.current?.scrollHeight ?? 0,
      lineTop: (line) => {
        const pane = paneRef.current;
        if (!pane) return null;
        if (!lines.current) {
          lines.current = new Map();
          for (const el of pane.querySelectorAll<HTMLElement>('.t-line[data-line]')) {
            const number = Number(el.dataset.line);
            if (!lines.current.has(number)) lines.current.set(number, el);
          }
        }
        const el = lines.current.get(line);
        if (!el) return null;
        return el.getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop;
      },
    };
  });

  const empty = !doc ? emptyText : doc.blocks.length === 0 ? 'В документе не найдено текста' : null;
  return (
    <div
      ref={paneRef}
      className="text-pane"
      tabIndex={0}
      onScroll={(event) => latest.current.onScrollPx?.(event.currentTarget.scrollTop)}
      onClick={(event) => {
        const token = (event.target as HTMLElement).closest<HTMLElement>('.t-tok.mark');
        if (token) latest.current.onPick?.(Number(token.dataset.index));
      }}
    >
      {empty !== null || !doc ? <div className="empty">{empty}</div> : <MemoBody blocks={doc.blocks} marks={marks} />}
    </div>
  );
}
