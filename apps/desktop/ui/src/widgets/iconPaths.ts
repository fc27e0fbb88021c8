/**
 * The drawings of the named icons: one stroked path each, in a 20 × 20 box, in the order of
 * the icon table.
 */
const CIRCLE = 'M10 17.5a7.5 7.5 0 1 0 0-15 7.5 7.5 0 0 0 0 15z';
const LENS = 'M8.5 14a5.5 5.5 0 1 0 0-11 5.5 5.5 0 0 0 0 11zM12.5 12.5l5 5';
const FRAME = 'M3.5 3.5h13a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1h-13a1 1 0 0 1-1-1v-11a1 1 0 0 1 1-1z';

export const ICON_PATHS = {
  folder: 'M2.5 5.5v9a1 1 0 0 0 1 1h13a1 1 0 0 0 1-1v-7a1 1 0 0 0-1-1h-6.5l-2-2h-4.5a1 1 0 0 0-1 1z',
  save: 'M4 3h9.5l2.5 2.5v10.5a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1v-12a1 1 0 0 1 1-1zM6.5 3v4h6v-4M6 17v-5h8v5',
  share: 'M10 12.5v-10M6.5 6l3.5-3.5 3.5 3.5M5 9.5h-1a1 1 0 0 0-1 1v5.5a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-5.5a1 1 0 0 0-1-1h-1',
  print: 'M5.5 7.5v-4.5h9v4.5M5.5 14h-2a1 1 0 0 1-1-1v-4.5a1 1 0 0 1 1-1h13a1 1 0 0 1 1 1v4.5a1 1 0 0 1-1 1h-2M5.5 11.5h9v5.5h-9z',
  scan: 'M2.5 6v-2.5a1 1 0 0 1 1-1h2.5M14 2.5h2.5a1 1 0 0 1 1 1v2.5M17.5 14v2.5a1 1 0 0 1-1 1h-2.5M6 17.5h-2.5a1 1 0 0 1-1-1v-2.5M2.5 10h15',
  undo: 'M7 4.5l-3.5 3.5 3.5 3.5M3.5 8h8.5a4.5 4.5 0 0 1 0 9h-3',
  enhance: 'M3 17l9-9M12 2.5l1 2.5 2.5 1-2.5 1-1 2.5-1-2.5-2.5-1 2.5-1zM16 11.5l.5 1.5 1.5.5-1.5.5-.5 1.5-.5-1.5-1.5-.5 1.5-.5z',
  search: LENS,
  sidebar: `${FRAME}M7.5 3.5v13`,
  inspector: `${FRAME}M12.5 3.5v13`,
  prev: 'M12.5 4l-6 6 6 6',
  next: 'M7.5 4l6 6-6 6',
  chevronDown: 'M5 7.5l5 5 5-5',
  zoomIn: `${LENS}M6 8.5h5M8.5 6v5`,
  zoomOut: `${LENS}M6 8.5h5`,
  rotateCw: 'M16 10a6 6 0 1 1-1.76-4.24M16.5 2.5v3.5h-3.5',
  rotateCcw: 'M4 10a6 6 0 1 0 1.76-4.24M3.5 2.5v3.5h3.5',
  ellipsis: 'M4.5 10h.01M10 10h.01M15.5 10h.01',
  close: 'M5 5l10 10M15 5l-10 10',
  plus: 'M10 4v12M4 10h12',
  pages: 'M6.5 2.5h7l3 3v9a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1v-11a1 1 0 0 1 1-1zM3.5 6v10.5a1 1 0 0 0 1 1h8',
  copy: 'M7.5 7.5h8a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1h-8a1 1 0 0 1-1-1v-8a1 1 0 0 1 1-1zM4.5 12.5h-1a1 1 0 0 1-1-1v-8a1 1 0 0 1 1-1h8a1 1 0 0 1 1 1v1',
  text: 'M4 5v-1.5h12v1.5M10 3.5v13M7.5 16.5h5',
  sparkle: 'M10 2.5l1.6 4.4 4.4 1.6-4.4 1.6-1.6 4.4-1.6-4.4-4.4-1.6 4.4-1.6zM15.5 13.5l.6 1.4 1.4.6-1.4.6-.6 1.4-.6-1.4-1.4-.6 1.4-.6z',
  spinner: 'M10 2.5a7.5 7.5 0 1 1-7.5 7.5',
  check: 'M4 10.5l4 4 8-9',
  info: `${CIRCLE}M10 9v5M10 6.25v.01`,
  doc: 'M5.5 2.5h6l3.5 3.5v10.5a1 1 0 0 1-1 1h-8.5a1 1 0 0 1-1-1v-13a1 1 0 0 1 1-1zM11.5 2.5v3.5h3.5M7.5 10h5M7.5 13h5',
  compare: 'M3.5 3.5h5v13h-5zM11.5 3.5h5v13h-5zM10 1.5v17',
  swap: 'M4 7h12M13 4l3 3-3 3M16 13h-12M7 10l-3 3 3 3',
  link: 'M8.5 11.5a3 3 0 0 0 4.2 0l2.6-2.6a3 3 0 0 0-4.2-4.2l-1 1M11.5 8.5a3 3 0 0 0-4.2 0l-2.6 2.6a3 3 0 0 0 4.2 4.2l1-1',
  report: 'M5.5 2.5h9a1 1 0 0 1 1 1v13a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1v-13a1 1 0 0 1 1-1zM7.5 14v-3M10 14v-6M12.5 14v-4.5',
  ins: `${CIRCLE}M10 6.5v7M6.5 10h7`,
  del: `${CIRCLE}M6.5 10h7`,
  rep: 'M4 7.5h11l-3-3M16 12.5h-11l3 3',
  mov: 'M10 2.5v15M7 5.5l3-3 3 3M7 14.5l3 3 3-3',
  doubt: `${CIRCLE}M7.75 7.75a2.25 2.25 0 1 1 3.2 2.05c-.6.3-.95.8-.95 1.45v.5M10 14v.01`,
  history: 'M3 10a7 7 0 1 0 2-4.9M3 3v3.5h3.5M10 6v4l2.5 2.5',
  compose: 'M9.5 3.5h-5a1 1 0 0 0-1 1v11a1 1 0 0 0 1 1h11a1 1 0 0 0 1-1v-5M14.5 2.5l3 3-7 7h-3v-3z',
  send: 'M10 16v-12M5 9l5-5 5 5',
  stop: 'M5.5 5.5h9v9h-9z',
} as const;

export type IconName = keyof typeof ICON_PATHS;

/** The drawing of `name`; a name outside the table draws the info icon. */
export function iconPath(name: string): string {
  return Object.hasOwn(ICON_PATHS, name) ? ICON_PATHS[name as IconName] : ICON_PATHS.info;
}
