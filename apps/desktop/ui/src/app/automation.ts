import type { ChatView, CompareOptions, CompareStatus, Settings, SourceDto } from '../commands';
import type { SettingsSection } from './types';

/** What the root offers the self-test runner; the getter handed to it always answers the latest. */
export interface AutomationHandle {
  openPath: (path: string, password?: string) => Promise<void>;
  /** Searches and goes to the first hit. */
  search: (query: string) => Promise<void>;
  startCompare: (a: SourceDto, b: SourceDto, options: CompareOptions) => Promise<CompareStatus | null>;
  focusAssistant: () => void;
  aiPrepare: (settings: Settings, profile: string) => Promise<ChatView | null>;
  aiSend: (text: string) => Promise<void>;
  settings: (section: SettingsSection) => void;
}
