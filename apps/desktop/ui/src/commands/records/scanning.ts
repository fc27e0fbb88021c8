/** Records of scanning. */

export interface ScanMode {
  /** The scanner's colour mode name, such as "RGB24" or a SANE mode such as "Color". */
  id: string;
  label: string;
}

export interface ScanSource {
  /** "platen", "feeder", "duplex", or a SANE source name. */
  id: string;
  label: string;
  /** Sheets come from the feeder. */
  feeder: boolean;
  modes: ScanMode[];
  /** dpi */
  resolutions: number[];
}

export interface ScanDevice {
  /** "escl:" and the eSCL base address, or "sane:" and a SANE device name. */
  id: string;
  name: string;
  /** How it was found: "mDNS-сканер", "mDNS-принтер", "известный" or "принтер системы". */
  via: string;
  sources: ScanSource[];
}

export interface ScanDeviceList {
  devices: ScanDevice[];
  /** A hint for the user, or null. */
  note: string | null;
}

export interface ScanParams {
  device: string;
  source: string;
  /** A mode id, or an empty text for the scanner's default. */
  mode: string;
  /** dpi */
  resolution: number;
}

export interface ScannedPage {
  path: string;
  /** A "data:image/png;base64," preview for picture pages, null for pages delivered as PDF. */
  thumb: string | null;
}

export interface ScanRunResult {
  /** The scan folder, passed again to later scans of the same dialog. */
  dir: string;
  /** Only the pages of this call. */
  pages: ScannedPage[];
  /** The failure that ended the scan after these pages; null when it ended normally. */
  error: string | null;
}
