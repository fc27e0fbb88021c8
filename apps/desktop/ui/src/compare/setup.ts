/** The rules of the comparison dialog and of the report's suggested name. */
import type { DialogFilter, ReportFormat, SourceDto } from '../commands';
import { withUpperCase } from '../base/fileFilters';
import { baseName, fileNameOf } from '../base/names';

/** The files a side can be, in the order the file dialog offers them. */
export const ACCEPTED_EXTENSIONS = ['pdf', 'jpg', 'jpeg', 'png', 'tif', 'tiff', 'docx', 'xlsx', 'txt', 'md'] as const;

/** The filters of a side's file dialog. */
export const SIDE_FILE_FILTERS: DialogFilter[] = [
  { name: 'Документы и картинки', extensions: withUpperCase(ACCEPTED_EXTENSIONS) },
  { name: 'Все файлы', extensions: ['*'] },
];

export const SAME_FILE_TEXT = 'Это один и тот же файл';

/** "doc:{id}" for a tab, "file:{path}" for a file, empty for no side. */
export function sideKey(side: SourceDto | null): string {
  if (!side) return '';
  return side.kind === 'document' ? `doc:${side.id}` : `file:${side.path}`;
}

/** The lower-case text after the file name's last dot, unless that dot starts the name. */
export function extensionOf(path: string): string {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

export function formatProblem(path: string): string | null {
  const ext = extensionOf(path);
  if ((ACCEPTED_EXTENSIONS as readonly string[]).includes(ext)) return null;
  return `Формат .${ext || '?'} не поддерживается. Можно: PDF, JPG, PNG, TIFF, DOCX, XLSX, TXT, MD`;
}

/** The path of a side: a file's own, an open tab's, none for a tab that is gone. */
function sidePath(side: SourceDto, tabs: ReadonlyArray<{ id: number; path: string }>): string | null {
  if (side.kind === 'file') return side.path;
  return tabs.find((t) => t.id === side.id)?.path ?? null;
}

/**
 * The problems of the chosen sides, in order: a file format that is not accepted, for A then B;
 * then the same side, or the same path written exactly alike, on both.
 */
export function setupProblems(
  a: SourceDto | null,
  b: SourceDto | null,
  tabs: ReadonlyArray<{ id: number; path: string }>,
): string[] {
  const problems: string[] = [];
  for (const side of [a, b]) {
    const problem = side?.kind === 'file' ? formatProblem(side.path) : null;
    if (problem) problems.push(problem);
  }
  if (a && b) {
    const pathA = sidePath(a, tabs);
    if (sideKey(a) === sideKey(b) || (pathA !== null && pathA === sidePath(b, tabs))) problems.push(SAME_FILE_TEXT);
  }
  return problems;
}

/** Side A's name without its extension, " — сравнение." and the format: the suggested report name. */
export function reportFileName(nameA: string, format: ReportFormat): string {
  return `${baseName(nameA)} — сравнение.${format}`;
}
