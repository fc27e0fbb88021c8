/**
 * The assistant: the open chat and its live turn, the assistant settings, the profile the
 * panel sends with, the words the last followed citation points to, and the request that
 * showing the assistant makes of its composer.
 */
import type { AiEvent, ChatView, SettingsView } from '../commands';
import { freshTurn, turnAfterEvent, type LiveTurn } from './liveTurn';
import { defineStore, type Store } from './store';

/** The words a followed citation points to, highlighted on their page (from 0). */
export interface CitedPlace {
  page: number;
  ids: number[];
}

/** Edits of a proposal applied to a document: undone once its count of edits is back to `before`. */
export interface AppliedEdits {
  doc: number;
  chat: string;
  proposal: string;
  /** The document's count of unsaved edits before they were applied. */
  before: number;
}

/** The key of a chat's proposal among the undone ones. */
export const proposalKey = (chat: string, proposal: string) => `${chat}/${proposal}`;

/** The ids of the proposals of `chat` among the undone keys. */
export function undoneOf(undone: readonly string[], chat: string): string[] {
  const prefix = proposalKey(chat, '');
  return undone.filter((key) => key.startsWith(prefix)).map((key) => key.slice(prefix.length));
}

export interface AssistantState {
  /** The assistant's input is to take the focus once it is on the screen. */
  focusPending: boolean;
  chat: ChatView | null;
  live: LiveTurn | null;
  /** Null until loaded, and when loading failed. */
  settings: SettingsView | null;
  /** The id of the profile the panel sends with; empty for none. */
  profile: string;
  cited: CitedPlace | null;
  /** Turns of the open chat ended by "done" or "error": a send that saw one end answers late. */
  turnsEnded: number;
  /** Applied edit proposals that an undo may still take back. */
  applied: readonly AppliedEdits[];
  /** The proposals whose applied edits were taken back by an undo (`proposalKey`). */
  undone: readonly string[];
}

export type AssistantAction =
  | { type: 'focusRequested' }
  | { type: 'focusTaken' }
  /** The chat of a new scope, or none: its live turn goes. */
  | { type: 'chatOpened'; chat: ChatView | null }
  /** A chat chosen from the list or a new chat of the same scope. */
  | { type: 'chatReplaced'; chat: ChatView }
  /** A decision on a proposal: the chat as the program keeps it now. */
  | { type: 'chatUpdated'; chat: ChatView }
  /** `ai_send` answered for chat `sentTo`; `endedBefore` is `turnsEnded` when it was called. */
  | { type: 'sent'; chat: ChatView; sentTo: string; endedBefore: number }
  | { type: 'eventReceived'; event: AiEvent }
  | { type: 'settingsLoaded'; settings: SettingsView }
  | { type: 'profileChosen'; id: string }
  | { type: 'cited'; place: CitedPlace | null }
  /** A proposal's edits were applied to the document. */
  | { type: 'editsApplied'; edits: AppliedEdits }
  /** An undo left the document with this count of unsaved edits. */
  | { type: 'editsUndone'; doc: number; edits: number }
  /** The document was saved: its applied edits can no longer be taken back. */
  | { type: 'editsKept'; doc: number };

export type AssistantStore = Store<AssistantState, AssistantAction>;

/** The panel's profile after new settings: kept while a profile has that id, else the new main one. */
function profileAfter(state: AssistantState, settings: SettingsView): string {
  const { profiles, active } = settings.settings;
  if (state.settings === null) return active;
  return profiles.some((p) => p.id === state.profile) ? state.profile : active;
}

/**
 * The state once `ai_send` has answered. When the turn already ended meanwhile (its "done" or
 * "error" came first) or the answer says nothing runs, no live turn is made, so busy never
 * sticks; a live turn that an early "delta" began is kept.
 */
function afterSend(state: AssistantState, { chat, sentTo, endedBefore }: Extract<AssistantAction, { type: 'sent' }>): AssistantState {
  if (state.chat?.id !== sentTo) return state;
  if (state.turnsEnded !== endedBefore) return state;
  if (!chat.running) return { ...state, chat, live: null };
  const live = state.live?.chat === chat.id ? state.live : freshTurn(chat.id);
  return { ...state, chat, live };
}

export function assistantReducer(state: AssistantState, action: AssistantAction): AssistantState {
  switch (action.type) {
    case 'focusRequested':
      return state.focusPending ? state : { ...state, focusPending: true };
    case 'focusTaken':
      return state.focusPending ? { ...state, focusPending: false } : state;
    case 'chatOpened':
      return { ...state, chat: action.chat, live: null };
    case 'chatReplaced':
      return { ...state, chat: action.chat, live: state.live?.chat === action.chat.id ? state.live : null };
    case 'chatUpdated':
      return state.chat?.id === action.chat.id ? { ...state, chat: action.chat } : state;
    case 'sent':
      return afterSend(state, action);
    case 'eventReceived': {
      const next = turnAfterEvent(state, action.event);
      const ended = next !== state && (action.event.type === 'done' || action.event.type === 'error');
      return ended ? { ...next, turnsEnded: state.turnsEnded + 1 } : next;
    }
    case 'settingsLoaded':
      return { ...state, settings: action.settings, profile: profileAfter(state, action.settings) };
    case 'profileChosen':
      return state.profile === action.id ? state : { ...state, profile: action.id };
    case 'cited':
      return state.cited === action.place ? state : { ...state, cited: action.place };
    case 'editsApplied':
      return {
        ...state,
        applied: [...state.applied, action.edits],
        undone: state.undone.filter((key) => key !== proposalKey(action.edits.chat, action.edits.proposal)),
      };
    case 'editsUndone': {
      const taken = state.applied.filter((a) => a.doc === action.doc && action.edits <= a.before);
      if (taken.length === 0) return state;
      return {
        ...state,
        applied: state.applied.filter((a) => !taken.includes(a)),
        undone: [...state.undone, ...taken.map((a) => proposalKey(a.chat, a.proposal))],
      };
    }
    case 'editsKept':
      return state.applied.some((a) => a.doc === action.doc)
        ? { ...state, applied: state.applied.filter((a) => a.doc !== action.doc) }
        : state;
  }
}

const INITIAL: AssistantState = {
  focusPending: false,
  chat: null,
  live: null,
  settings: null,
  profile: '',
  cited: null,
  turnsEnded: 0,
  applied: [],
  undone: [],
};

export const assistantStore = defineStore('assistant', assistantReducer, () => INITIAL);

/** The open chat's turn runs: the chat says so, or its live turn exists. */
export const isAssistantBusy = (state: AssistantState) =>
  state.chat !== null && (state.chat.running || state.live?.chat === state.chat.id);
