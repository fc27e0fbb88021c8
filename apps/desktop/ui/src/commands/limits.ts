/** Fixed values of the command layer. */

/** A call that takes longer than this many milliseconds is noted in the log as slow. */
export const SLOW_CALL_MS = 300;
/** A gap between two animation frames longer than this is a stall of the window. */
export const STALL_MS = 100;
/** A stall longer than this is also noted in the log. */
export const STALL_NOTE_MS = 250;
/** At most this many commands are listed in a call summary. */
export const SUMMARY_COMMANDS = 8;

/** Page pictures are requested in widths of whole steps of this many device pixels. */
export const PICTURE_WIDTH_STEP = 200;
export const PICTURE_WIDTH_MIN = 400;
export const PICTURE_WIDTH_MAX = 3200;
