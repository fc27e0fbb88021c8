import { Fragment, useLayoutEffect, useRef, type MutableRefObject } from 'react';
import type { CompareBlock, CompareDocument } from '../commands';

/** What the owner of a text pane can ask of it. */
export interface TextPaneHandle {
  scrollTop(): number;
  setScrollTop(y: number): void;
  clientHeight(): number;
  scrollHeight(): number;
  /** The top of the first line whose first token comes from source line `line`, in content pixels; null when none is drawn. */
  lineTop(line: number): number | null;
}

export interface TextPaneProps {
  doc: Pick<CompareDocument, 'blocks'> | null;
  /** Mark classes by token index. */
  marks?: ReadonlyMap<number, string>;
  handleRef?: MutableRefObject<TextPaneHandle | null>;
  onScroll?: (top: number) => void;
  onPick?: (token: number) => void;
  /** Shown without a doc. */
  empty: string;
}

const BLOCK_CLASSES: Record<string, string> = { heading: 't-heading', tableRow: 't-row', listItem: 't-item' };

/** The class of a block's element: its kind's, a paragraph's for any other kind. */
export const blockClass = (kind: CompareBlock['kind'] | string) => BLOCK_CLASSES[kind] ?? 't-para';

/**
 * One side's text as a scrolling page of blocks, lines and tokens. Tokens are numbered over the
 * whole text in order; a marked token carries its mark class and answers a click.
 */
export function TextPane({ doc, marks, handleRef, onScroll, onPick, empty }: TextPaneProps) {
  const pane = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    if (!handleRef) return;
    handleRef.current = {
      scrollTop: () => pane.current?.scrollTop ?? 0,
      setScrollTop: (y) => {
        if (pane.current) pane.current.scrollTop = y;
      },
      clientHeight: () => pane.current?.clientHeight ?? 0,
      scrollHeight: () => pane.current?.scrollHeight ?? 0,
      lineTop: (line) => {
        const el = pane.current;
        const found = el?.querySelector<HTMLElement>(`.t-line[data-line="${line}"]`);
        if (!el || !found) return null;
        return found.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop;
      },
    };
  });

  let body;
  if (!doc || doc.blocks.length === 0) {
    body = <div className="empty">{doc ? 'В документе не найдено текста' : empty}</div>;
  } else {
    let index = 0;
    body = (
      <div className="text-body">
        {doc.blocks.map((block, b) => (
          <div key={b} className={blockClass(block.kind)}>
            {block.lines.map((line, l) => (
              <div key={l} className="t-line" data-line={line.tokens[0]?.place.line}>
                {line.tokens.map((token, t) => {
                  const at = index++;
                  const mark = marks?.get(at);
                  let className = 't-tok';
                  if (mark) className += ` mark ${mark}`;
                  if (token.boilerplate) className += ' t-boiler';
                  return (
                    <Fragment key={t}>
                      {t > 0 && ' '}
                      <span className={className} data-index={at} onClick={mark ? () => onPick?.(at) : undefined}>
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
  return (
    <div ref={pane} className="text-pane" onScroll={(event) => onScroll?.(event.currentTarget.scrollTop)}>
      {body}
    </div>
  );
}
