/** File names as the document flows show and suggest them. */

/** The last segment of a path after "/" or "\", or the whole path when it has none. */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? path : path.slice(cut + 1);
}

/**
 * A file name without its last extension: the text before the last "." when that dot is not
 * the first character, else the whole name (".pdf" is its own base).
 */
export function baseName(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

/** The title of a document made from scanned pages: "Скан dd.mm.yyyy hh-mi", local time. */
export function scanDocumentName(at: Date): string {
  return (
    `Скан ${twoDigits(at.getDate())}.${twoDigits(at.getMonth() + 1)}.${at.getFullYear()} ` +
    `${twoDigits(at.getHours())}-${twoDigits(at.getMinutes())}`
  );
}
