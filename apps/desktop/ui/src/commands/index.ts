/** The command layer: the one road from the interface to the program. */
export { callCommand, sendNote } from './call';
export { commands, directCommands, type CommandMember, type CommandWire } from './table';
export { errorText } from './errors';
export { ERROR_TEXTS, isErrorKind, type ErrorCode } from './errorKinds';
export { pageBandUrl, pagePictureUrl, pictureRequestWidth } from './picture';
export { startFrameWatch } from './frameWatch';
export { callStats, stallStats, takeCallSummary } from './stats';
export { listenEvent, type EventName, type EventPayloads } from './events';
export { longestRecognizedWord, sleep, waitForRecognition } from './waiting';
export {
  hasShellBridge,
  shellBridge,
  type ConfirmOptions,
  type DialogFilter,
  type OpenDialogOptions,
  type SaveDialogOptions,
  type ShellBridge,
} from './bridge';
export type * from './records';
