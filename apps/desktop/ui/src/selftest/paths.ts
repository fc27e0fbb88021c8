/** Paths in the self-test folder, joined as plain text with the folder's own separator. */

export interface SelftestPaths {
  /** A prepared document of the folder's "vhod". */
  input: (name: string) => string;
  /** A file the run writes into the folder. */
  output: (name: string) => string;
  /** A path of the settings' lists, relative to the folder. */
  listed: (relative: string) => string;
}

export function selftestPaths(folder: string): SelftestPaths {
  const sep = folder.includes('\\') ? '\\' : '/';
  return {
    input: (name) => `${folder}${sep}vhod${sep}${name}`,
    output: (name) => `${folder}${sep}${name}`,
    listed: (relative) => `${folder}${sep}${relative}`,
  };
}
