import type { ChatView, CompareOptions, CompareStatus, SettingsView, SourceDto } from '../commands';
import type { RootActions } from './menuActions';
import { NOT_YET_BUILT } from './notYetBuilt';
import type { Flows } from './rootActions';
import type { SettingsSection } from './types';

/** What the root offers the self-test runner; its operations act on the latest state. */
export interface AutomationHandle {
  openPath: (path: string, password?: string) => Promise<void>;
  /** Searches and goes to the first hit. */
  search: (query: string) => Promise<void>;
  startCompare: (a: SourceDto, b: SourceDto, options: CompareOptions) => Promise<CompareStatus | null>;
  focusAssistant: () => void;
  aiPrepare: (settings: SettingsView, profile: string) => Promise<ChatView | null>;
  aiSend: (text: string) => Promise<void>;
  settings: (section: SettingsSection) => void;
}

/** The handle over the root's flows; the assistant's operations are not available in this version. */
export function automationHandle(flows: Pick<Flows, 'documents' | 'search' | 'comparisons'>, actions: RootActions): AutomationHandle {
  return {
    openPath: flows.documents.open,
    search: (query) => flows.search.setQuery(query, true),
    startCompare: flows.comparisons.start,
    focusAssistant: actions.showAssistant,
    aiPrepare: async () => null,
    aiSend: async () => {
      throw NOT_YET_BUILT.assistant;
    },
    settings: actions.openSettings,
  };
}
