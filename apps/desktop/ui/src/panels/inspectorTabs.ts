/** The inspector's tabs: which are offered, and which one a choice shows. */
import type { InspectorTab } from '../base/panels';
import type { IconName } from '../widgets/iconPaths';

export interface InspectorTabEntry {
  tab: InspectorTab;
  label: string;
  /** Drawn before the label. */
  icon?: IconName;
}

const DOCUMENT_TABS: readonly InspectorTabEntry[] = [
  { tab: 'assistant', label: 'ИИ Ассистент', icon: 'sparkle' },
  { tab: 'document', label: 'Документ' },
  { tab: 'word', label: 'Текст' },
];

const COMPARISON_TABS: readonly InspectorTabEntry[] = [
  { tab: 'assistant', label: 'ИИ', icon: 'sparkle' },
  { tab: 'compare', label: 'Сравнение' },
];

export const inspectorTabs = (comparing: boolean) => (comparing ? COMPARISON_TABS : DOCUMENT_TABS);

/**
 * The tab shown for the chosen one: while a comparison is shown every tab but the assistant's
 * shows the comparison; without one, a chosen comparison tab shows nothing and marks no tab.
 */
export function shownInspectorTab(chosen: InspectorTab, comparing: boolean): InspectorTab | null {
  if (comparing) return chosen === 'assistant' ? 'assistant' : 'compare';
  return chosen === 'compare' ? null : chosen;
}
