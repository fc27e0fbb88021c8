/**
 * The state of the scan dialog and its changes. The choices of device, source, mode and
 * resolution are kept fitting the current device after every change (`withChoices`), so new
 * device records from a search or an added address get the choice rules again.
 */
import type { ScanDevice, ScanDeviceList, ScannedPage, ScanRunResult } from '../commands';
import { chosenModeId, chosenResolution, chosenSourceId, currentSource, withDeviceLast } from './scanChoice';

export interface ScanState {
  /** Null while a search runs; empty when nothing was found or the search failed. */
  devices: ScanDevice[] | null;
  searchNote: string | null;
  error: string | null;
  deviceId: string;
  sourceId: string;
  modeId: string;
  resolution: number;
  /** The pages scanned since the dialog opened, in the user's order. */
  pages: ScannedPage[];
  /** A scan, an address probe or the wizard runs. */
  busy: boolean;
  /** Null: the address row is hidden; a text: the row shows it. */
  address: string | null;
  /** The folder of the first scan of this opening, handed to every further scan. */
  dir: string | null;
}

export const INITIAL_SCAN_STATE: ScanState = {
  devices: null,
  searchNote: null,
  error: null,
  deviceId: '',
  sourceId: '',
  modeId: '',
  resolution: 300,
  pages: [],
  busy: false,
  address: null,
  dir: null,
};

export type ScanAction =
  /** Opening: a new strip, folder and search; the choices stay. */
  | { type: 'opened' }
  | { type: 'searchStarted' }
  | { type: 'searchAnswered'; list: ScanDeviceList }
  | { type: 'searchFailed'; error: string }
  | { type: 'deviceChosen'; id: string }
  | { type: 'sourceChosen'; id: string }
  | { type: 'modeChosen'; id: string }
  | { type: 'resolutionChosen'; dpi: number }
  /** A scan, probe or wizard run starts: busy, the error cleared. */
  | { type: 'workStarted' }
  | { type: 'workEnded' }
  | { type: 'failed'; error: string }
  | { type: 'scanned'; result: ScanRunResult }
  | { type: 'addressShown' }
  | { type: 'addressTyped'; text: string }
  | { type: 'deviceAdded'; device: ScanDevice }
  | { type: 'pageMoved'; index: number; step: 1 | -1 }
  | { type: 'pageRemoved'; index: number };

export const currentDevice = (s: ScanState) => s.devices?.find((d) => d.id === s.deviceId) ?? null;

/** The choices made to fit the current device and its current source; without a device they stay. */
function withChoices(s: ScanState): ScanState {
  const device = currentDevice(s);
  if (!device) return s;
  const sourceId = chosenSourceId(device, s.sourceId);
  const source = currentSource(device, sourceId);
  if (!source) return { ...s, sourceId };
  return { ...s, sourceId, modeId: chosenModeId(source, s.modeId), resolution: chosenResolution(source, s.resolution) };
}

/** The found devices; the chosen one stays when it is still listed, else the first is chosen. */
function withDevices(s: ScanState, devices: ScanDevice[]): ScanState {
  const keeps = devices.some((d) => d.id === s.deviceId);
  return { ...s, devices, deviceId: keeps || devices.length === 0 ? s.deviceId : devices[0].id };
}

/** A scanned page without a picture: the program sends "" or null for pages delivered as PDF. */
function pageOf(page: ScannedPage): ScannedPage {
  return { path: page.path, thumb: page.thumb ? page.thumb : null };
}

function moved<T>(list: readonly T[], index: number, step: 1 | -1): readonly T[] {
  const other = index + step;
  if (index < 0 || index >= list.length || other < 0 || other >= list.length) return list;
  const next = [...list];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

function changed(s: ScanState, action: ScanAction): ScanState {
  switch (action.type) {
    case 'opened':
      return { ...s, pages: [], address: null, dir: null };
    case 'searchStarted':
      return { ...s, devices: null, error: null };
    case 'searchAnswered':
      return { ...withDevices(s, action.list.devices), searchNote: action.list.note };
    case 'searchFailed':
      return { ...s, devices: [], error: action.error };
    case 'deviceChosen':
      return { ...s, deviceId: action.id };
    case 'sourceChosen':
      return { ...s, sourceId: action.id };
    case 'modeChosen':
      return { ...s, modeId: action.id };
    case 'resolutionChosen':
      return { ...s, resolution: action.dpi };
    case 'workStarted':
      return { ...s, busy: true, error: null };
    case 'workEnded':
      return { ...s, busy: false };
    case 'failed':
      return { ...s, error: action.error };
    case 'scanned':
      return {
        ...s,
        dir: action.result.dir,
        pages: [...s.pages, ...action.result.pages.map(pageOf)],
        error: action.result.error ?? null,
      };
    case 'addressShown':
      return { ...s, address: '' };
    case 'addressTyped':
      return { ...s, address: action.text };
    case 'deviceAdded':
      return { ...s, devices: withDeviceLast(s.devices, action.device), deviceId: action.device.id, address: null };
    case 'pageMoved':
      return { ...s, pages: [...moved(s.pages, action.index, action.step)] };
    case 'pageRemoved':
      return { ...s, pages: s.pages.filter((_, i) => i !== action.index) };
  }
}

export function scanReducer(s: ScanState, action: ScanAction): ScanState {
  return withChoices(changed(s, action));
}
