/**
 * The search key of a text, as the program's search compares words: letters and numbers only,
 * in lower case, with "ё" read as "е". "Ёлка," gives "елка", "т.е." gives "те".
 */
export function searchKey(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^\p{Alphabetic}\p{N}]/gu, '')
    .replace(/ё/g, 'е');
}
