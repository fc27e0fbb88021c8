/**
 * Every character of the interface's labels is drawn by the fonts the program ships, regular and
 * bold: PT Sans, which the style sheet names, or DejaVu Sans, the system's sans-serif after it. A
 * character both lack shows as a box.
 */
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { SETTINGS_SECTIONS } from '../dialogs/settingsSections';
import { inspectorTabs } from '../panels/inspectorTabs';
import { ACTION_TEXTS, keyText, type TextedAction } from '../base/keys';

const FONTS = {
  regular: ['/usr/share/fonts/truetype/paratype/PTS55F.ttf', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'],
  bold: ['/usr/share/fonts/truetype/paratype/PTS75F.ttf', '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'],
};

/** The code points that the Unicode cmap subtables (formats 4 and 12) of a TrueType font map to a glyph. */
function mappedCodePoints(path: string): Set<number> {
  const data = new DataView(readFileSync(path).buffer);
  const tables = data.getUint16(4);
  let cmap = -1;
  for (let i = 0; i < tables; i += 1) {
    const record = 12 + 16 * i;
    if (data.getUint32(record) === 0x636d6170) cmap = data.getUint32(record + 8);
  }
  const found = new Set<number>();
  if (cmap < 0) return found;
  for (let i = 0; i < data.getUint16(cmap + 2); i += 1) {
    const sub = cmap + data.getUint32(cmap + 4 + 8 * i + 4);
    const format = data.getUint16(sub);
    if (format === 4) {
      const segments = data.getUint16(sub + 6) / 2;
      const ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments, offsets = deltas + 2 * segments;
      for (let s = 0; s < segments; s += 1) {
        const [start, end] = [data.getUint16(starts + 2 * s), data.getUint16(ends + 2 * s)];
        const [delta, offset] = [data.getUint16(deltas + 2 * s), data.getUint16(offsets + 2 * s)];
        for (let c = start; c <= end && c !== 0xffff; c += 1) {
          const glyph = offset === 0 ? (c + delta) & 0xffff : data.getUint16(offsets + 2 * s + offset + 2 * (c - start));
          if (glyph !== 0) found.add(c);
        }
      }
    } else if (format === 12) {
      for (let g = 0; g < data.getUint32(sub + 12); g += 1) {
        const group = sub + 16 + 12 * g;
        for (let c = data.getUint32(group); c <= data.getUint32(group + 4); c += 1) found.add(c);
      }
    }
  }
  return found;
}

const LABELS: string[] = [
  ...Object.entries(ACTION_TEXTS).flatMap(([action, text]): string[] => [
    text.label,
    'button' in text ? (text.button ?? '') : '',
    'tip' in text ? (text.tip ?? '') : '',
    keyText(action as TextedAction) ?? '',
  ]),
  ...[false, true].flatMap((comparing) => inspectorTabs(comparing).map((entry) => entry.label)),
  ...SETTINGS_SECTIONS.map((section) => section.label),
].filter(Boolean);

describe('the labels of the interface', () => {
  it.each(Object.entries(FONTS))('are drawn by the %s fonts', (_, fonts) => {
    const mapped = fonts.map(mappedCodePoints);
    for (const font of mapped) expect(font.has('Ж'.codePointAt(0)!)).toBe(true);
    const drawn = (c: string) => c === ' ' || mapped.some((font) => font.has(c.codePointAt(0)!));
    const missing = LABELS.flatMap((label) =>
      [...label].filter((c) => !drawn(c)).map((c) => `${label}: U+${c.codePointAt(0)!.toString(16)}`),
    );
    expect(missing).toEqual([]);
  });
});
