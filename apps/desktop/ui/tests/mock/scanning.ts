/** Fixture records of scanning: devices and their sources, built from a few given fields. */
import type { ScanDevice, ScanMode, ScanSource } from '../../src/commands/records';

export const RGB: ScanMode = { id: 'RGB24', label: 'Цветной' };
export const GRAY: ScanMode = { id: 'Grayscale8', label: 'Оттенки серого' };

export function makeSource(id: string, fields: Partial<ScanSource> = {}): ScanSource {
  return { id, label: id, feeder: false, modes: [RGB, GRAY], resolutions: [150, 300, 600], ...fields };
}

export function makeDevice(id: string, fields: Partial<ScanDevice> = {}): ScanDevice {
  return { id, name: `МФУ ${id}`, via: 'mDNS-сканер', sources: [makeSource('platen')], ...fields };
}
