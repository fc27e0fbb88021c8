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
  | { type: 'cited'; place: CitedPlace | null };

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
};

export const assistantStore = defineStore('assistant', assistantReducer, () => INITIAL);

/** The open chat's turn runs: the chat says so, or its live turn exists. */
export const isAssistantBusy = (state: AssistantState) =>
  state.chat !== null && (state.chat.running || state.live?.chat === state.chat.id);
