import type { DocumentView, ReportFormat } from '../commands';
import type { CompareToolbarState } from '../state/compareTab';
import type { ZoomSetting } from '../base/types';

/** The root's answers to the toolbar's requests. */
export interface ToolbarActions {
  open: () => void;
  save: () => void;
  saveAs: () => void;
  exportMarkdown: () => void;
  print: () => void;
  scan: () => void;
  undo: () => void;
  enhance: () => void;
  rotate: (degrees: 90 | -90) => void;
  goTo: (page: number) => void;
  setZoom: (zoom: ZoomSetting) => void;
  zoomIn: () => void;
  zoomOut: () => void;
  toggleSidebar: () => void;
  toggleInspector: () => void;
  find: () => void;
  compareOpen: () => void;
  comparePrev: () => void;
  compareNext: () => void;
  compareSync: () => void;
  compareReport: (format: ReportFormat) => void;
  compareDone: () => void;
}

export interface ToolbarProps {
  doc: DocumentView | null;
  busy: boolean;
  zoom: ZoomSetting;
  effectiveZoom: number;
  sidebarOn: boolean;
  inspectorOn: boolean;
  /** The sidebar is shown in its search mode. */
  searchOn: boolean;
  compare: CompareToolbarState | null;
  actions: ToolbarActions;
}
