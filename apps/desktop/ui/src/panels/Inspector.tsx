import type { ReactNode } from 'react';
import type { DocumentView, FontFace, PageWord, TextStyle } from '../commands';
import type { InspectorTab } from '../base/panels';
import { Icon } from '../widgets/Icon';
import { DocumentFacts } from './DocumentFacts';
import { inspectorTabs, shownInspectorTab } from './inspectorTabs';
import { WordFacts } from './WordFacts';

export interface InspectorProps {
  tab: InspectorTab;
  onTab: (tab: InspectorTab) => void;
  doc: DocumentView | null;
  /** The last status text. */
  notice: string | null;
  faces: FontFace[];
  /** The word being edited, or null. */
  editing: PageWord | null;
  /** The number of words selected on the page. */
  selectedWords: number;
  style: TextStyle;
  onStyle: (style: TextStyle) => void;
  onCopySelection: () => void;
  /** Deletes the edited word, else the selected words. */
  onDelete: () => void;
  /** The assistant's panel, shown with the assistant tab. */
  assistant?: ReactNode;
  /** The summary of the comparison shown, or null while none is. */
  comparison?: ReactNode | null;
}

/**
 * The panel right of the page area: a row of tabs, then the assistant's panel or the chosen
 * tab's content. The root owns the tab choice; the inspector shows it and reports choices.
 */
export function Inspector(props: InspectorProps) {
  const comparing = props.comparison !== undefined && props.comparison !== null;
  const shown = shownInspectorTab(props.tab, comparing);
  const content = (): ReactNode => {
    switch (shown) {
      case 'document':
        return <DocumentFacts doc={props.doc} notice={props.notice} />;
      case 'word':
        return <WordFacts {...props} />;
      case 'compare':
        return props.comparison;
      default:
        return null;
    }
  };
  return (
    <aside className="pane inspector" role="complementary" aria-label="Инспектор">
      <div className="head">
        <div className="segmented" role="tablist">
          {inspectorTabs(comparing).map(({ tab, label, icon }) => (
            <button
              key={tab}
              type="button"
              role="tab"
              className={tab === 'assistant' ? 'seg-ai' : undefined}
              aria-selected={tab === shown}
              onClick={() => props.onTab(tab)}
            >
              {icon && <Icon name={icon} size={14} />}
              {label}
            </button>
          ))}
        </div>
      </div>
      {shown === 'assistant' ? (
        props.assistant
      ) : (
        <div className="scroll" role="tabpanel">
          {content()}
        </div>
      )}
    </aside>
  );
}
