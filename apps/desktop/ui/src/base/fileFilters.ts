import type { DialogFilter } from '../commands';

/** Picture files that open as documents. */
export const PICTURE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'tif', 'tiff', 'bmp'] as const;

/** The extensions and the same in capitals: the window's file filters tell letter cases apart. */
export const withUpperCase = (list: readonly string[]) => [...list, ...list.map((e) => e.toUpperCase())];

/** The open dialog's filters: PDF and pictures, PDF alone, pictures alone. */
export const OPEN_FILTERS: DialogFilter[] = [
  { name: 'PDF и картинки', extensions: ['pdf', 'PDF', ...withUpperCase(PICTURE_EXTENSIONS)] },
  { name: 'Документы PDF', extensions: ['pdf', 'PDF'] },
  { name: 'Картинки', extensions: withUpperCase(PICTURE_EXTENSIONS) },
];

/** One filter of PDF files and pictures, for adding pages and merge sources. */
export const PDF_AND_PICTURES: DialogFilter = {
  name: 'PDF и картинки',
  extensions: withUpperCase(['pdf', ...PICTURE_EXTENSIONS]),
};

export const PDF_ONLY: DialogFilter = { name: 'Документы PDF', extensions: ['pdf'] };

/** Files that dropping onto the window opens, by name in any letter case. */
export const OPENABLE_FILE = /\.(pdf|jpe?g|png|tiff?|bmp)$/i;

/** The answer of the shell's open dialog as a list of paths. */
export function chosenPaths(answer: string | string[] | null): string[] {
  if (answer === null) return [];
  return Array.isArray(answer) ? answer : [answer];
}
