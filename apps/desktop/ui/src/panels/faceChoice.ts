/** Choosing a face of the font catalogue by family and by the bold and italic switches. */
import type { FontFace } from '../commands';

/** The distinct families in the order of their first face. */
export function familiesOf(faces: readonly FontFace[]): string[] {
  return [...new Set(faces.map((f) => f.family))];
}

export const faceById = (faces: readonly FontFace[], id: string | null | undefined): FontFace | null =>
  (id ? faces.find((f) => f.id === id) : undefined) ?? null;

/**
 * The face of `family` for the wanted switches, in catalogue order: the first with both equal,
 * else the first with the same bold switch, else the first plain face, else the family's first;
 * null for a family without faces.
 */
export function pickFace(faces: readonly FontFace[], family: string, bold: boolean, italic: boolean): FontFace | null {
  const ofFamily = faces.filter((f) => f.family === family);
  return (
    ofFamily.find((f) => f.bold === bold && f.italic === italic) ??
    ofFamily.find((f) => f.bold === bold) ??
    ofFamily.find((f) => !f.bold && !f.italic) ??
    ofFamily[0] ??
    null
  );
}
