/** The scan dialog's choice rules and captions. */
import { describe, expect, it } from 'vitest';
import { GRAY, makeDevice, makeSource, RGB } from '../../tests/mock/scanning';
import { chosenModeId, chosenResolution, chosenSourceId, deviceLabels, scanCaption, withDeviceLast } from './scanChoice';

describe('the source of a device', () => {
  it.each([
    ['the single-sided feeder before the glass and the duplex feeder', ['duplex:feeder', 'platen', 'feeder:feeder'], '', 'feeder'],
    ['the first source when none is a feeder', ['platen', 'back'], '', 'platen'],
    ['a duplex feeder alone is not taken first', ['duplex:feeder', 'platen'], '', 'duplex'],
    ['the chosen source while the device has it', ['feeder:feeder', 'platen'], 'platen', 'platen'],
    ['nothing without sources', [], 'platen', ''],
  ])('%s', (_, sources, chosen, expected) => {
    const device = makeDevice('escl:a', {
      sources: sources.map((s) => {
        const [id, feeder] = s.split(':');
        return makeSource(id, { feeder: feeder === 'feeder' });
      }),
    });
    expect(chosenSourceId(device, chosen)).toBe(expected);
  });
});

describe('the colour mode and resolution of a source', () => {
  it.each([
    ['grey scale first', [RGB, GRAY], '', 'Grayscale8'],
    ['"gray" in any letter case', [RGB, { id: 'GRAY', label: 'Серый' }], 'Lineart', 'GRAY'],
    ['the first mode without a grey one', [RGB, { id: 'Lineart', label: 'Ч/б' }], '', 'RGB24'],
    ['the chosen mode while the source has it', [RGB, GRAY], 'RGB24', 'RGB24'],
    ['the empty text without modes', [], 'RGB24', ''],
  ])('mode: %s', (_, modes, chosen, expected) => {
    expect(chosenModeId(makeSource('platen', { modes }), chosen)).toBe(expected);
  });

  it.each([
    [[75, 150, 600], 300, 150],
    [[200, 400], 300, 200],
    [[400, 200], 300, 400],
    [[150, 300], 600, 300],
    [[100, 300, 600], 600, 600],
    [[], 1200, 1200],
  ])('resolutions %j with %i chosen give %i', (resolutions, chosen, expected) => {
    expect(chosenResolution(makeSource('platen', { resolutions }), chosen)).toBe(expected);
  });
});

describe('the scan button', () => {
  const glass = makeSource('platen');
  const feeder = makeSource('feeder', { feeder: true });
  it.each([
    [true, feeder, 0, 'Сканирую…'],
    [false, feeder, 3, 'Сканировать все листы'],
    [false, glass, 2, 'Ещё страницу'],
    [false, glass, 0, 'Сканировать'],
    [false, null, 0, 'Сканировать'],
  ])('busy %s, source %o, %i pages: %s', (busy, source, pages, caption) => {
    expect(scanCaption(busy, source, pages)).toBe(caption);
  });
});

it('an added device replaces the listed one of its id and goes last', () => {
  const [a, b, c] = ['escl:a', 'escl:b', 'escl:c'].map((id) => makeDevice(id));
  const probed = makeDevice('escl:a', { name: 'МФУ в коридоре' });
  expect(withDeviceLast([a, b, c], probed)).toEqual([b, c, probed]);
  expect(withDeviceLast(null, probed)).toEqual([probed]);
});

describe('the texts of the device list', () => {
  it('tells apart devices of one name and way by their own names, and leaves the others alone', () => {
    const devices = [
      makeDevice('sane:test:0', { name: 'Noname frontend-tester', via: 'SANE' }),
      makeDevice('sane:test:1', { name: 'Noname frontend-tester', via: 'SANE' }),
      makeDevice('escl:http://10.0.0.5/eSCL', { name: 'Noname frontend-tester', via: 'известный' }),
      makeDevice('escl:http://10.0.0.7/eSCL', { name: 'МФУ', via: 'mDNS-сканер' }),
    ];
    expect(deviceLabels(devices)).toEqual([
      'Noname frontend-tester — SANE (test:0)',
      'Noname frontend-tester — SANE (test:1)',
      'Noname frontend-tester — известный',
      'МФУ — mDNS-сканер',
    ]);
  });
});
