/**
 * The scan dialog's choice rules: which source, colour mode and resolution a device or source
 * starts on when the current choice does not fit it, and the scan button's caption.
 */
import type { ScanDevice, ScanSource } from '../commands';

/** Offered when a source lists no resolutions. */
export const DEFAULT_RESOLUTIONS: readonly number[] = [150, 300, 600];
/** The resolution that the nearest listed one is chosen around. */
const PREFERRED_DPI = 300;

/** The source of `id` on the device, else its first source; null without sources. */
export function currentSource(device: ScanDevice | null, id: string): ScanSource | null {
  if (!device) return null;
  return device.sources.find((s) => s.id === id) ?? device.sources[0] ?? null;
}

/** The source id that stays or is chosen: the single-sided feeder first, else the first source. */
export function chosenSourceId(device: ScanDevice, id: string): string {
  if (device.sources.some((s) => s.id === id)) return id;
  const feeder = device.sources.find((s) => s.feeder && s.id !== 'duplex');
  return (feeder ?? device.sources[0])?.id ?? '';
}

/** The mode id that stays or is chosen: grey scale first, else the first mode. */
export function chosenModeId(source: ScanSource, id: string): string {
  if (source.modes.some((m) => m.id === id)) return id;
  const gray = source.modes.find((m) => m.id.toLowerCase().includes('gray'));
  return (gray ?? source.modes[0])?.id ?? '';
}

/** The resolution that stays or is chosen: the listed one nearest to 300, the first of a tie. */
export function chosenResolution(source: ScanSource, dpi: number): number {
  const listed = source.resolutions;
  if (listed.length === 0 || listed.includes(dpi)) return dpi;
  return listed.reduce((best, r) => (Math.abs(r - PREFERRED_DPI) < Math.abs(best - PREFERRED_DPI) ? r : best));
}

export function offeredResolutions(source: ScanSource | null): readonly number[] {
  return source && source.resolutions.length > 0 ? source.resolutions : DEFAULT_RESOLUTIONS;
}

export function resolutionLabel(dpi: number): string {
  return dpi === PREFERRED_DPI ? `${dpi} dpi — для документов` : `${dpi} dpi`;
}

/** The widest caption of the scan button, whose room it keeps: the links beside it stay put. */
export const SCAN_CAPTION_ROOM = 'Сканировать все листы';

export function scanCaption(busy: boolean, source: ScanSource | null, pages: number): string {
  if (busy) return 'Сканирую…';
  if (source?.feeder) return 'Сканировать все листы';
  return pages > 0 ? 'Ещё страницу' : 'Сканировать';
}

/** The list with `device` in place of any entry of its id, moved to the end. */
export function withDeviceLast(devices: readonly ScanDevice[] | null, device: ScanDevice): ScanDevice[] {
  return [...(devices ?? []).filter((d) => d.id !== device.id), device];
}

/**
 * The drop-down texts of the devices: the name, " — " and how it was found; devices that would
 * read alike are told apart by their own name after it (a SANE device's name, an eSCL address).
 */
export function deviceLabels(devices: readonly ScanDevice[]): string[] {
  const texts = devices.map((d) => `${d.name} — ${d.via}`);
  return texts.map((text, i) => {
    if (texts.indexOf(text) === texts.lastIndexOf(text)) return text;
    const own = devices[i].id.replace(/^(sane|escl):/, '');
    return `${text} (${own})`;
  });
}
