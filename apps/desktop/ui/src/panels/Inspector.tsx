import type { ReactNode } from 'react';
import type { DocumentView, FontFace } from '../commands';
import type { InspectorTab } from '../app/panels';

export interface InspectorProps {
  tab: InspectorTab;
  onTab: (tab: InspectorTab) => void;
  doc: DocumentView | null;
  /** The last status text. */
  notice: string | null;
  faces: FontFace[];
  /** The summary of the comparison shown, or null while none is. */
  comparison: ReactNode | null;
}

/** The panel right of the page area; its tabs come with the inspector itself. */
export function Inspector({ comparison }: InspectorProps) {
  return (
    <aside className="pane inspector" role="complementary" aria-label="Инспектор">
      <div className="head">
        <span className="title">Инспектор</span>
      </div>
      {comparison ?? <div className="scroll" />}
    </aside>
  );
}
