/** Records of the assistant: chats, proposals, settings and the turn's event stream. */
import type { DocumentView } from './documents';

/** What a chat belongs to. */
export type ScopeRef = { kind: 'document'; id: number } | { kind: 'compare'; id: number };

/** A place in the document that an answer points to. */
export interface Locus {
  /** From 0; null or absent when the place has no page. */
  page?: number | null;
  wordIds: number[];
}

export type ActionKind =
  | 'delete_pages'
  | 'move_pages'
  | 'rotate_pages'
  | 'insert_blank_page'
  | 'redact'
  | 'extract_pages'
  | 'print'
  | 'scan'
  | 'protect';

/** A proposed page action. */
export interface Action {
  kind: ActionKind;
  /** From 0. */
  pages: number[];
  to: number | null;
  degrees: number | null;
}

/** One proposed edit, or a page action when `action` is set. */
export interface ProposalItem {
  block: number;
  /** From 0, or null. */
  page: number | null;
  old: string;
  new: string;
  reason: string;
  wordIds: number[];
  action?: Action | null;
}

export type ProposalStatus = 'open' | 'applied' | 'rejected';

export interface ProposalState {
  /** Unique within the chat, such as "p1". */
  id: string;
  items: ProposalItem[];
  /** Texts not found in the document. */
  missing: string[];
  status: ProposalStatus;
  /** Number of items carried out. */
  applied: number;
}

/** An error item's hint: "retry", "support", "topup", "model" or another platform hint. */
export type ErrorAction = string;

export type Item =
  | { kind: 'user'; text: string }
  | { kind: 'assistant'; text: string; loci: Record<string, Locus>; model: string }
  | { kind: 'tool'; summary: string }
  | { kind: 'proposal'; proposal: ProposalState }
  | { kind: 'note'; text: string }
  | { kind: 'error'; text: string; action?: ErrorAction | null };

export interface ChatView {
  id: string;
  /** The scope's key. */
  docKey: string;
  docName: string;
  title: string;
  items: Item[];
  /** A turn of this chat is running. */
  running: boolean;
}

/** One row of `ai_chat_list`. */
export interface ChatSummary {
  id: string;
  docKey: string;
  docName: string;
  title: string;
  /** Seconds since 1970. */
  updated: number;
  /** Number of items. */
  messages: number;
}

export type ReasoningEffort = 'minimal' | 'low' | 'medium' | 'high';

/** A provider profile. Its key never travels in a profile: `apiKey` is blank in every view. */
export interface Profile {
  id: string;
  name: string;
  baseUrl: string;
  apiKey: string;
  model: string;
  temperature: number | null;
  topP: number | null;
  maxOutputTokens: number | null;
  reasoningEffort: ReasoningEffort | null;
  contextWindow: number;
  headers: Array<[name: string, value: string]>;
  systemPrompt: string;
  tools: 'auto' | 'on' | 'off';
  vision: boolean;
  stream: boolean;
  /** Request parameters the server refused. */
  droppedParams: string[];
  useMaxCompletionTokens: boolean;
  /** Ids of the fields the administrator locked. */
  locked: string[];
  managed: boolean;
  platform: boolean;
  modelPinned: boolean;
}

export interface Settings {
  profiles: Profile[];
  /** The main profile's id, or empty. */
  active: string;
  /** Ids of the profiles allowed to receive document text. */
  consents: string[];
}

export interface SettingsView {
  settings: Settings;
  /** Profile id → a key is stored. */
  hasKey: Record<string, boolean>;
  /** The administrator forbids own profiles. */
  forbidCustom: boolean;
  /** The lockable profile fields as [id, Russian name]. */
  fields: Array<[id: string, name: string]>;
}

export interface ProfileTestResult {
  ok: boolean;
  message: string;
  /** Whole milliseconds. */
  ms: number;
}

/** One model of the platform's list. */
export interface PlatformModel {
  id: string;
  /** The platform's default model. */
  default: boolean;
}

/** The platform's models and the one the profile uses. */
export interface PlatformModels {
  models: PlatformModel[];
  /** The id of the model in use. */
  current: string;
  /** The user chose the model. */
  pinned: boolean;
}

export interface ApplyEditsResult {
  view: DocumentView;
  /** Null when the chat is no longer held. */
  chat: ChatView | null;
  applied: number;
  /** One text per item that was not applied. */
  skipped: string[];
}

/** The stream of one assistant turn ("ai-event"). Exactly one "done" or "error" ends a turn. */
export type AiEvent =
  | { type: 'delta'; chat: string; text: string }
  | { type: 'tool'; chat: string; id: string; name: string }
  | { type: 'toolDone'; chat: string; id: string; summary: string }
  | { type: 'proposal'; chat: string; proposal: ProposalState }
  | { type: 'note'; chat: string; text: string }
  | { type: 'done'; chat: string; dto: ChatView }
  | { type: 'error'; chat: string; text: string; dto: ChatView };
