import { useLayoutEffect, useRef, type MutableRefObject } from 'react';
import type { PageWord } from '../commands';
import { keepCaretKey } from './fieldCaretKeys';
import type { WordBox } from './wordBoxes';

/** The field is at least this wide, so that a short word can be typed over with a longer one. */
const MIN_WIDTH_PX = 60;
const MIN_FONT_PX = 10;
/** The field's text takes this much of the word's height. */
const FONT_SHARE = 0.75;
/** The lines of the field's text are this many times its font size (the style sheet's line-height). */
const FIELD_LINE = 1.25;
/** The field's border, on each side (the style sheet's). */
const FIELD_BORDER_PX = 2;

/**
 * Where the field stands over a word `heightPx` high whose box begins at `top`: as high as the
 * word, or higher where its text needs more, and then centred on the word, so that it sits on
 * the word at every scale, along the word's own direction. Its font size goes with it.
 */
export function fieldPlace(top: number, heightPx: number): { top: number; height: number; fontSize: number } {
  const fontSize = Math.max(heightPx * FONT_SHARE, MIN_FONT_PX);
  const height = Math.max(heightPx, fontSize * FIELD_LINE + 2 * FIELD_BORDER_PX);
  return { top: top - (height - heightPx) / 2, height, fontSize };
}

export interface WordEditorProps {
  word: PageWord;
  /** The word's box over the picture, turned by the word's angle where it has one. */
  box: WordBox;
  /** The word's own width and height in pixels, before the smallest sizes are applied. */
  widthPx: number;
  heightPx: number;
  onSubmit?: (word: PageWord, text: string) => void;
  onCancel?: () => void;
  /** Always holds the field's current text. */
  draftRef?: MutableRefObject<string>;
  /** The word came back from a style change made in the inspector, where the keyboard stays. */
  resumed?: boolean;
}

/**
 * The in-place editor over the word being edited. Each new word opens it for one submission
 * or cancellation: Enter submits the trimmed text (a blank one cancels), Escape cancels, and
 * whatever comes after the first is ignored. The keys that would scroll the pages under it
 * (Page Up and Down, the arrows up and down, with Ctrl or not) move its caret instead. The field
 * takes the focus with its text selected whenever it opens, wherever the focus was (a tab of the
 * inspector, a field of it): only a word that comes back from a style change leaves the focus in
 * the inspector's control the user is working in.
 */
export function WordEditor({ word, box, widthPx, heightPx, onSubmit, onCancel, draftRef, resumed = false }: WordEditorProps) {
  const input = useRef<HTMLInputElement>(null);
  const open = useRef(false);
  const place = fieldPlace(box.top, heightPx);
  // A turned word's editor turns with it about the word's middle, so that it lies along the word.
  const turn =
    box.rotate === 0
      ? undefined
      : { transform: `rotate(${box.rotate}deg)`, transformOrigin: `${box.width / 2}px ${place.height / 2}px` };

  useLayoutEffect(() => {
    const field = input.current;
    if (!field) return;
    field.value = word.text;
    if (draftRef) draftRef.current = word.text;
    open.current = true;
    if (resumed && document.activeElement?.closest('.inspector')) return;
    field.focus();
    field.select();
  }, [word, draftRef, resumed]);

  const finish = (submit: boolean) => {
    if (!open.current) return;
    open.current = false;
    const text = input.current?.value.trim() ?? '';
    if (submit && text !== '') onSubmit?.(word, text);
    else onCancel?.();
  };

  return (
    <div
      className="word-editor"
      style={{ left: box.left, top: place.top, ...turn }}
      onMouseDown={(event) => event.stopPropagation()}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      <input
        ref={input}
        className="word-input"
        spellCheck={false}
        aria-label="Новый текст слова"
        style={{ width: Math.max(widthPx, MIN_WIDTH_PX), height: place.height, fontSize: place.fontSize }}
        onChange={(event) => {
          if (draftRef) draftRef.current = event.currentTarget.value;
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            finish(true);
          } else if (event.key === 'Escape') {
            finish(false);
          } else {
            keepCaretKey(event, event.currentTarget);
          }
        }}
      />
    </div>
  );
}
