/**
 * A test page for the toolbar alone, in comparison mode: the comparison's state comes from
 * `window.__compare`, which the test may change with `window.__setCompare`; the actions the
 * toolbar asks for are recorded in `window.__actions`.
 */
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../src/styles/index.css';
import type { CompareToolbarState } from '../../../src/state/compareTab';
import { Toolbar, type ToolbarActions } from '../../../src/panels/Toolbar';
import { makeDocumentView } from '../../mock/fixtures';

declare global {
  interface Window {
    __actions: string[];
    __setCompare: (state: CompareToolbarState) => void;
  }
}
window.__actions = [];

const record = (name: string) => (...args: unknown[]) => {
  window.__actions.push(args.length > 0 ? `${name}(${args.join(',')})` : name);
};

const ACTION_NAMES = [
  'open', 'save', 'saveAs', 'exportMarkdown', 'print', 'scan', 'undo', 'enhance', 'rotate', 'goTo', 'setZoom',
  'zoomIn', 'zoomOut', 'toggleSidebar', 'toggleInspector', 'find', 'compareOpen', 'comparePrev', 'compareNext',
  'compareSync', 'compareReport', 'compareDone',
] as const;
const actions = Object.fromEntries(ACTION_NAMES.map((name) => [name, record(name)])) as unknown as ToolbarActions;

function ToolbarPage() {
  const [compare, setCompare] = useState<CompareToolbarState>({ count: 17, index: 2, sync: true, running: false, ready: true });
  window.__setCompare = setCompare;
  return (
    <div className="app">
      <Toolbar
        doc={makeDocumentView()}
        busy={false}
        zoom="fit"
        effectiveZoom={87}
        sidebarOn
        inspectorOn={false}
        searchOn={false}
        compare={compare}
        actions={actions}
      />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<ToolbarPage />);
