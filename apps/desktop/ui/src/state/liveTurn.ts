/**
 * The streaming state of a running turn, built from the "ai-event" payloads of the open chat
 * until "done" or "error" brings the chat as the program keeps it.
 */
import type { AiEvent, ChatView, ProposalState } from '../commands';

export interface LiveTool {
  id: string;
  name: string;
  /** Set once the tool has finished. */
  summary?: string;
}

export interface LiveTurn {
  /** The chat id. */
  chat: string;
  /** The answer text streamed so far. */
  text: string;
  tools: LiveTool[];
  proposals: ProposalState[];
  notes: string[];
}

export const freshTurn = (chat: string, text = ''): LiveTurn => ({ chat, text, tools: [], proposals: [], notes: [] });

export interface TurnState {
  chat: ChatView | null;
  live: LiveTurn | null;
}

/**
 * The open chat and the live turn after one payload. Payloads of another chat than the open
 * one change nothing; of the streaming kinds only a "delta" makes a live turn where there is
 * none (it may come before the send has answered); "done" and "error" end the turn.
 * Answers the same object when nothing changes.
 */
export function turnAfterEvent<S extends TurnState>(state: S, event: AiEvent): S {
  const { chat } = state;
  if (!chat || event.chat !== chat.id) return state;
  const live = state.live?.chat === chat.id ? state.live : null;
  switch (event.type) {
    case 'delta':
      return { ...state, live: live ? { ...live, text: live.text + event.text } : freshTurn(chat.id, event.text) };
    case 'tool':
      return live ? { ...state, live: { ...live, text: '', tools: [...live.tools, { id: event.id, name: event.name }] } } : state;
    case 'toolDone': {
      if (!live || !live.tools.some((t) => t.id === event.id)) return state;
      const tools = live.tools.map((t) => (t.id === event.id ? { ...t, summary: event.summary } : t));
      return { ...state, live: { ...live, tools } };
    }
    case 'proposal':
      return live ? { ...state, live: { ...live, proposals: [...live.proposals, event.proposal] } } : state;
    case 'note':
      return live ? { ...state, live: { ...live, notes: [...live.notes, event.text] } } : state;
    case 'done':
    case 'error':
      return { ...state, chat: event.dto, live: null };
    default:
      return state;
  }
}
