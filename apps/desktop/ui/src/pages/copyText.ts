/** The text of selected words, and writing a text to the clipboard. */
import type { PageWord } from '../commands';

/** Two words stand on different lines when their bottoms differ by more than this share of the earlier one's height. */
const NEW_LINE_SHARE = 0.6;
/** The longest text that the search of a selection takes. */
export const SEARCH_TEXT_LIMIT = 80;

/** One page's selected words in order: a line break between words of different lines, else a blank. */
export function pageText(words: readonly PageWord[]): string {
  let text = '';
  let previous: PageWord | null = null;
  for (const word of words) {
    if (word.text === '') continue;
    if (previous) text += Math.abs(word.y - previous.y) > NEW_LINE_SHARE * previous.h ? '\n' : ' ';
    text += word.text;
    previous = word;
  }
  return text;
}

/** The pages' texts with an empty line between pages; pages without text are left out. */
export function joinPages(texts: readonly string[]): string {
  return texts.filter((t) => t !== '').join('\n\n');
}

/** What searching for a selection looks for: white space folded, trimmed, at most 80 characters. */
export function searchTextOf(text: string): string {
  return [...text.replace(/\s+/g, ' ').trim()].slice(0, SEARCH_TEXT_LIMIT).join('');
}

/** The number of characters of a text, as the user counts them (not UTF-16 units). */
export const characterCount = (text: string) => [...text].length;

/**
 * Puts `text` on the clipboard: the web view's clipboard first, else a hidden text area whose
 * selection the document's copy command takes. Answers whether the clipboard took it.
 */
export async function writeClipboard(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // The fallback below.
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  Object.assign(area.style, { position: 'fixed', top: '0', left: '0', opacity: '0' });
  document.body.appendChild(area);
  try {
    area.select();
    return typeof document.execCommand === 'function' && document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}
