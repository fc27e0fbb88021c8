/** The run's settings, `nastrojki.json` as the program hands it over in `selftest_env`. */

export interface SelftestSettings {
  /** Present: the print-to-file step runs. */
  print?: unknown;
  /** The owner's scans to recognise, relative to the folder. */
  vladelca?: unknown;
  /** Various files to open, relative to the folder. */
  raznye?: unknown;
  /** The training chat server's base address. */
  ai?: unknown;
  /** The network scanner simulator's address. */
  escl?: unknown;
  /** Present: the SANE test device is scanned from. */
  sane?: unknown;
}

/** A missing or unusable settings value counts as no settings at all. */
export function settingsOf(config: unknown): SelftestSettings {
  return config !== null && typeof config === 'object' && !Array.isArray(config) ? (config as SelftestSettings) : {};
}

/** A key counts as present when it holds something other than false, null, 0 or an empty text. */
export function isPresent(value: unknown): boolean {
  return value !== undefined && value !== null && value !== false && value !== 0 && value !== '';
}

/** The entries of a list setting as texts; anything but a list gives none. */
export function listOf(value: unknown): string[] {
  return Array.isArray(value) ? value.map((entry) => String(entry)) : [];
}

/** A text setting when present. */
export function textOf(value: unknown): string | null {
  return isPresent(value) ? String(value) : null;
}
