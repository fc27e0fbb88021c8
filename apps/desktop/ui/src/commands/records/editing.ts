/** Records of word editing. */

/** One typeface offered for word editing (`font_catalog`). */
export interface FontFace {
  /** The value that `replace_word` takes as `face`. */
  id: string;
  label: string;
  /** The family name that the user picks. */
  family: string;
  bold: boolean;
  italic: boolean;
}

/** The look asked for a replaced word; a missing or null key means the automatic choice. */
export interface TextStyle {
  /** A face id of the font catalogue. */
  face?: string | null;
  size?: number | null;
  /** #rrggbb */
  color?: string | null;
  underline?: boolean | null;
  strike?: boolean | null;
}
