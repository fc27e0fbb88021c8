/** The self-test's documents: each must be there, hold something and open as the active tab. */
import { callCommand, commands, type DocumentView } from '../commands';
import type { SelftestRun } from './context';

/** The size of a file in bytes; 0 when it cannot be read. */
export function fileSize(path: string): Promise<number> {
  return callCommand<number>('selftest_file_size', { path });
}

const nameOf = (path: string) => path.split(/[\\/]/).pop() ?? path;

/**
 * Opens `path` as the user does and answers the active document. Fails when the file is missing
 * or empty, or when it did not become the active tab: the interface shows an open's failure as
 * a notice, and the step would otherwise go on with whatever document was open before.
 */
export async function openChecked(run: SelftestRun, path: string): Promise<DocumentView> {
  if ((await fileSize(path)) <= 0) throw `нет файла «${nameOf(path)}» или он пуст`;
  await run.handle().openPath(path);
  const view = await commands.refresh().catch(() => null);
  if (view?.path !== path) throw `«${nameOf(path)}» не открылся`;
  return view;
}

/** Opens the prepared document `name` of the folder's "vhod". */
export const openInput = (run: SelftestRun, name: string) => openChecked(run, run.paths.input(name));
