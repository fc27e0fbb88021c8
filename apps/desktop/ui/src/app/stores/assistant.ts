/**
 * The assistant. This version has no assistant panel: the store holds only the request that
 * showing the assistant makes of its input, which the panel's composer takes when it is there.
 */
import { defineStore, type Store } from './store';

export interface AssistantState {
  /** The assistant's input is to take the focus once it is on the screen. */
  focusPending: boolean;
}

export type AssistantAction = { type: 'focusRequested' } | { type: 'focusTaken' };

export type AssistantStore = Store<AssistantState, AssistantAction>;

export function assistantReducer(state: AssistantState, action: AssistantAction): AssistantState {
  switch (action.type) {
    case 'focusRequested':
      return state.focusPending ? state : { focusPending: true };
    case 'focusTaken':
      return state.focusPending ? { focusPending: false } : state;
  }
}

export const assistantStore = defineStore('assistant', assistantReducer, () => ({ focusPending: false }));
