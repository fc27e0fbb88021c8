import type { ChatView, CompareOptions, CompareStatus, SettingsView, SourceDto } from '../commands';
import type { SettingsSection } from './types';

/** What the root offers the self-test runner; its operations act on the latest state. */
export interface AutomationHandle {
  openPath: (path: string, password?: string) => Promise<void>;
  /** Shows the search panel, searches and goes to the first hit. */
  search: (query: string) => Promise<void>;
  startCompare: (a: SourceDto, b: SourceDto, options: CompareOptions) => Promise<CompareStatus | null>;
  focusAssistant: () => void;
  /** Adopts the settings and the profile and opens a new chat of the scope: that chat, or null without a scope. */
  aiPrepare: (settings: SettingsView, profile: string) => Promise<ChatView | null>;
  /** Sends a text in the open chat, as the composer does. */
  aiSend: (text: string) => Promise<void>;
  settings: (section: SettingsSection) => void;
}
