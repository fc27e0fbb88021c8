/** The small rules every part reads: notices, panel layout, names and zoom steps. */
import { describe, expect, it } from 'vitest';
import { withNotice, type Notice } from './notices';
import { baseName, fileNameOf, scanDocumentName } from './names';
import { bodyColumns, inspectorShown, inspectorShownWidth, parsePanels, sidebarShown, DEFAULT_PANELS } from './panels';
import { zoomInFrom, zoomOutFrom } from './zoom';

const info = (id: number): Notice => ({ id, text: `i${id}`, kind: 'info' });
const error = (id: number): Notice => ({ id, text: `e${id}`, kind: 'error' });
const add = (...list: Notice[]) => list.reduce<Notice[]>((shown, n) => withNotice(shown, n), []);

describe('notices', () => {
  it.each([
    ['three errors then an information: the last two errors and it', add(error(1), error(2), error(3), info(4)), [2, 3, 4]],
    ['a fourth error then drops the oldest', add(error(1), error(2), error(3), info(4), error(5)), [3, 4, 5]],
    ['a new information replaces the older ones', add(info(1), error(2), info(3)), [2, 3]],
    ['two informations in a row leave the second', add(info(1), info(2)), [2]],
  ])('%s', (_, shown, ids) => {
    expect(shown.map((n) => n.id)).toEqual(ids);
  });
});

describe('stored panel layout', () => {
  it.each([
    [null, DEFAULT_PANELS],
    ['not json', DEFAULT_PANELS],
    ['[true]', DEFAULT_PANELS],
    ['"text"', DEFAULT_PANELS],
    ['{"sidebar":true,"inspector":false,"sidebarWidth":250,"inspectorWidth":400}', { sidebar: true, inspector: false, sidebarWidth: 250, inspectorWidth: 400 }],
    ['{"sidebar":"yes","sidebarWidth":0,"inspectorWidth":"wide"}', DEFAULT_PANELS],
    ['{"sidebarWidth":10,"inspectorWidth":9000}', { ...DEFAULT_PANELS, sidebarWidth: 180, inspectorWidth: 560 }],
    ['{"sidebarWidth":"300","inspector":null}', { ...DEFAULT_PANELS, sidebarWidth: 300 }],
  ])('%s', (stored, panels) => {
    expect(parsePanels(stored)).toEqual(panels);
  });

  it.each([
    [900, true, true],
    [899, false, true],
    [760, false, true],
    [759, false, false],
  ])('automatic panels in a window %i px wide: sidebar %s, inspector %s', (width, sidebar, inspector) => {
    expect(sidebarShown(DEFAULT_PANELS, width)).toBe(sidebar);
    expect(inspectorShown(DEFAULT_PANELS, width)).toBe(inspector);
    expect(sidebarShown({ ...DEFAULT_PANELS, sidebar: !sidebar }, width)).toBe(!sidebar);
  });

  it('widens the inspector to 380 for the assistant only, and lays the columns out', () => {
    expect(inspectorShownWidth(DEFAULT_PANELS, 'assistant')).toBe(380);
    expect(inspectorShownWidth({ ...DEFAULT_PANELS, inspectorWidth: 500 }, 'assistant')).toBe(500);
    expect(inspectorShownWidth(DEFAULT_PANELS, 'document')).toBe(260);
    expect(bodyColumns(220, 380)).toBe('220px 0px minmax(0, 1fr) 0px 380px');
    expect(bodyColumns(null, null)).toBe('minmax(0, 1fr)');
  });
});

describe('names', () => {
  it.each([
    ['/home/u/Документы/отчёт.pdf', 'отчёт.pdf', 'отчёт'],
    ['C:\\Users\\u\\скан.2024.tiff', 'скан.2024.tiff', 'скан.2024'],
    ['без-точки', 'без-точки', 'без-точки'],
    ['.pdf', '.pdf', '.pdf'],
  ])('%s', (path, name, base) => {
    expect(fileNameOf(path)).toBe(name);
    expect(baseName(name)).toBe(base);
  });

  it('names a scanned document after the local date and time', () => {
    expect(scanDocumentName(new Date(2025, 0, 5, 9, 7))).toBe('Скан 05.01.2025 09-07');
  });
});

describe('zoom steps', () => {
  it.each([
    ['fit', 87, 'in', 90],
    [90, 100, 'in', 100],
    [400, 400, 'in', 400],
    [100.4, 100, 'in', 125],
    [25, 25, 'out', 25],
    [26, 26, 'out', 25],
    [33.4, 33, 'out', 25],
    ['page', 60, 'out', 50],
  ] as const)('from %s (shown %i) %s goes to %i', (zoom, effective, way, expected) => {
    expect(way === 'in' ? zoomInFrom(zoom, effective) : zoomOutFrom(zoom, effective)).toBe(expected);
  });
});
