import { memo } from 'react';
import type { WordLayerSlot } from './PageSlot';
import { pictureScale, wordBox, wordClasses, wordTooltip } from './wordBoxes';

export interface WordLayerProps {
  slot: WordLayerSlot;
  /** Ids of the page's words to mark: the search hits. */
  highlighted?: ReadonlySet<number>;
  /** Id of the page's current search hit. */
  activeWordId?: number | null;
  /** Mark classes by word id (a comparison's changes); a marked word gets "mark" and them. */
  marks?: ReadonlyMap<number, string>;
  /** A press on a word's box, with the word's id. */
  onWord?: (wordId: number) => void;
}

/**
 * The transparent boxes of a page's words over its picture, placed from the word boxes the back
 * end reports in points and marked for search hits, the selection or a comparison's changes.
 * Words without text, and the word being edited, take no box but keep their place in the list.
 * The layer is hidden from assistive technology except while one of its words is being edited.
 */
export const WordLayer = memo(function WordLayer({ slot, highlighted, activeWordId = null, marks, onWord }: WordLayerProps) {
  const { render, width, height, selected = null, editingId = null } = slot;
  const scale = pictureScale(width, height, render.widthPt, render.heightPt);
  if (scale === 0) return null;
  const isSelected = (index: number) => selected !== null && index >= selected.from && index <= selected.to;
  return (
    <div className="word-layer" aria-hidden={editingId === null ? 'true' : undefined}>
      {render.words.map((word, index) => {
        if (word.text === '' || word.id === editingId) return null;
        const box = wordBox(word, render.heightPt, scale);
        const mark = marks?.get(word.id);
        const classes = wordClasses(word, highlighted?.has(word.id) ?? false, word.id === activeWordId, isSelected(index));
        return (
          <div
            key={word.id}
            className={mark ? `${classes} mark ${mark}` : classes}
            data-id={word.id}
            onClick={onWord && (() => onWord(word.id))}
            title={wordTooltip(word)}
            style={{
              left: box.left,
              top: box.top,
              width: box.width,
              height: box.height,
              transform: box.rotate === 0 ? undefined : `rotate(${box.rotate}deg)`,
            }}
          />
        );
      })}
    </div>
  );
});
