import type { PageWord, RedactArea } from '../commands';

/** Where one word's box stands over its page picture, in pixels from the picture's top left. */
export interface WordBox {
  left: number;
  top: number;
  width: number;
  height: number;
  /** Degrees the box is turned by (0 for an upright word). */
  rotate: number;
}

/** The smallest side of a word box, so that tiny words can still be hit. */
const MIN_SIDE_PX = 2;
/** Angles below this many degrees count as upright. */
const UPRIGHT_DEGREES = 0.05;
const DEGENERATE = 0.000001;

/** Pixels per point of a picture `width` × `height` showing a page of `widthPt` × `heightPt`; 0 without a page size. */
export function pictureScale(width: number, height: number, widthPt: number, heightPt: number): number {
  if (!(widthPt > 0) || !(heightPt > 0)) return 0;
  return Math.min(width / widthPt, height / heightPt);
}

/** The word's axis-aligned box: y up in points becomes top down in pixels. */
export function plainWordBox(word: PageWord, heightPt: number, scale: number): WordBox {
  return {
    left: word.x * scale,
    top: (heightPt - word.y - word.h) * scale,
    width: Math.max(word.w * scale, MIN_SIDE_PX),
    height: Math.max(word.h * scale, MIN_SIDE_PX),
    rotate: 0,
  };
}

/**
 * The own width and height in points of a word turned by its angle, worked back from the
 * axis-aligned box the back end reports; null for an upright word, and where the angle leaves
 * the own size undetermined (45 degrees) or the box does not fit it.
 */
function turnedSize(word: Pick<PageWord, 'w' | 'h' | 'angle'>): { width: number; height: number } | null {
  if (Math.abs(word.angle) < UPRIGHT_DEGREES) return null;
  const radians = (word.angle * Math.PI) / 180;
  const c = Math.abs(Math.cos(radians));
  const n = Math.abs(Math.sin(radians));
  const d = c * c - n * n;
  if (Math.abs(d) < DEGENERATE) return null;
  const width = (word.w * c - word.h * n) / d;
  const height = (word.h * c - word.w * n) / d;
  return width > 0 && height > 0 ? { width, height } : null;
}

/** The word's own width and height in points, along its direction (its box where none is known). */
export function wordOwnSize(word: Pick<PageWord, 'w' | 'h' | 'angle'>): { width: number; height: number } {
  return turnedSize(word) ?? { width: word.w, height: word.h };
}

/**
 * The box of a word as drawn: a turned word gets its own width and height, centred where its
 * axis-aligned box is and turned by its angle.
 */
export function wordBox(word: PageWord, heightPt: number, scale: number): WordBox {
  const plain = plainWordBox(word, heightPt, scale);
  const own = turnedSize(word);
  if (!own) return plain;
  const width = Math.max(own.width * scale, MIN_SIDE_PX);
  const height = Math.max(own.height * scale, MIN_SIDE_PX);
  const centreX = plain.left + plain.width / 2;
  const centreY = plain.top + plain.height / 2;
  return { left: centreX - width / 2, top: centreY - height / 2, width, height, rotate: -word.angle };
}

/** The class list of a word's box. */
export function wordClasses(word: PageWord, hit: boolean, active: boolean, selected = false): string {
  let classes = word.editable ? 'word editable' : 'word locked';
  if (word.ocr) classes += ' ocr';
  if (hit) classes += ' hit';
  if (active) classes += ' active';
  if (selected) classes += ' selected';
  return classes;
}

/** A word's box widened by half a point on every side, so that no edge of its ink is left. */
export function redactionRect(word: Pick<PageWord, 'x' | 'y' | 'w' | 'h'>): RedactArea {
  return [word.x - 0.5, word.y - 0.5, word.w + 1, word.h + 1];
}

/** What the tooltip names a recognised word by, one of the page or of its text layer: the inspector's name of the layer. */
export const RECOGNISED_TEXT = 'распознанный текст';

/**
 * The tooltip of a word's box: an editable word's text with the font the file draws it in, or,
 * for a recognised word, with what it is (its font is the program's or the layer's own, which
 * no one sees); a locked word's reason.
 */
export function wordTooltip(word: PageWord): string {
  if (!word.editable) return word.whyNot ?? 'нельзя править';
  if (word.ocr || word.layer) return `${word.text} — ${RECOGNISED_TEXT}`;
  return word.font ? `${word.text} — ${word.font}` : word.text;
}
