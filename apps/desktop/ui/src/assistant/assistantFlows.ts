/**
 * The root's assistant: the chat that follows the scope, the turn's event stream, sending with
 * the consent question, chats, profiles, the hints of failed turns, citations, and applying or
 * rejecting proposals. Each flow reads the stores when it runs.
 */
import {
  commands,
  errorText,
  shellBridge,
  type AiEvent,
  type ChatSummary,
  type ChatView,
  type Locus,
  type ProposalItem,
  type ProposalState,
  type ScopeRef,
  type SettingsView,
} from '../commands';
import { documentRunner } from '../state/documentRunner';
import { keyText } from '../base/keys';
import { navigationFlows } from '../state/navigationFlows';
import { PLATFORM_SITE, SUPPORT_SITE } from '../base/sites';
import type { Stores } from '../state';
import { isAssistantBusy } from '../state/assistant';
import { notify } from '../state/notices';
import type { SettingsSection } from '../base/types';
import type { Citation } from './answer';
import { MAKER_COMPANY } from './product';
import { runProposedActions, type ActionPorts } from './proposalActions';
import { chatKey, scopeOf } from './scope';

export type AssistantStores = Pick<Stores, 'assistant' | 'documents' | 'view' | 'comparisons' | 'editing' | 'notices'>;

/** The root's flows the assistant hands its actions to. */
export interface AssistantLinks {
  pages: Pick<ActionPorts, 'extractPages'>;
  documents: Pick<ActionPorts, 'print' | 'protect'>;
  /** Selects a change of the comparison shown, by its id. */
  comparisons: { select: (change: number | null) => void };
  openScan: () => void;
  openSettings: (section: SettingsSection) => void;
}

const CONSENT = 'consent:';

/** The part of the consent question that names where the document's text goes. */
export function consentRecipient(recipient: string): string {
  return recipient.startsWith('платформа') ? `платформе Велкора (${MAKER_COMPANY})` : `на сервер ${recipient}`;
}

/** The proposal of the chat with that id. */
export function proposalOf(chat: ChatView | null, id: string): ProposalState | null {
  for (const item of chat?.items ?? []) {
    if (item.kind === 'proposal' && item.proposal.id === id) return item.proposal;
  }
  return null;
}

export function assistantFlows(stores: AssistantStores, links: AssistantLinks) {
  const { assistant, documents, comparisons, notices } = stores;
  const runner = documentRunner(stores);
  const navigation = navigationFlows(stores);
  const state = () => assistant.getState();
  const scope = () => scopeOf(documents.getState(), comparisons.getState());
  const fail = (failure: unknown) => notify(notices, errorText(failure), 'error');

  /** The number of the newest chat request of a scope: older answers are dropped. */
  let openRequest = 0;

  /** Opens the chat of `next`, or none; the place of the last citation goes. */
  function scopeChanged(next: ScopeRef | null): void {
    assistant.dispatch({ type: 'cited', place: null });
    const request = ++openRequest;
    if (!next) {
      assistant.dispatch({ type: 'chatOpened', chat: null });
      return;
    }
    commands
      .aiChatOpen(next)
      .then((chat) => request === openRequest && assistant.dispatch({ type: 'chatOpened', chat }))
      .catch(() => request === openRequest && assistant.dispatch({ type: 'chatOpened', chat: null }));
  }

  /** Follows the scope while the root lives; answers the function that stops following. */
  function followScope(): () => void {
    let last = '';
    const check = () => {
      const next = scope();
      const key = chatKey(next, documents.getState());
      if (key === last) return;
      last = key;
      scopeChanged(next);
    };
    check();
    const stops = [documents.subscribe(check), comparisons.subscribe(check)];
    return () => stops.forEach((stop) => stop());
  }

  /** One attempt of a send; a consent failure of the first asks and tries once more. */
  async function attempt(text: string, first: boolean): Promise<void> {
    const where = scope();
    const chat = state().chat;
    if (!where || !chat) return;
    const endedBefore = state().turnsEnded;
    try {
      const answer = await commands.aiSend(where, chat.id, text, state().profile || null);
      assistant.dispatch({ type: 'sent', chat: answer, sentTo: chat.id, endedBefore });
    } catch (failure) {
      const message = errorText(failure);
      if (first && message.startsWith(CONSENT)) await askConsent(message.slice(CONSENT.length), text);
      else fail(failure);
    }
  }

  async function askConsent(recipient: string, text: string): Promise<void> {
    const allowed = await shellBridge()
      .confirm(`Чтобы ответить, ассистент отправит текст документа ${consentRecipient(recipient)}. Разрешить для этого профиля?`, {
        title: 'ИИ Ассистент',
        kind: 'warning',
        okLabel: 'Разрешить',
        cancelLabel: 'Отмена',
      })
      .catch(() => false);
    if (!allowed) return;
    const { profile, settings } = state();
    // A consent the program could not store still holds for this run: the text goes on.
    await commands.aiConsent(profile || settings?.settings.active || '').catch(fail);
    await attempt(text, false);
  }

  /** Sends a text of the composer or a preset: trimmed; nothing while busy or when empty. */
  async function send(text: string): Promise<void> {
    const trimmed = text.trim();
    if (trimmed === '' || isAssistantBusy(state())) return;
    await attempt(trimmed, true);
  }

  /** Sends the text of the chat's last user item again, unchanged. */
  async function retry(): Promise<void> {
    const items = state().chat?.items ?? [];
    const last = [...items].reverse().find((item) => item.kind === 'user');
    if (last?.kind === 'user') await attempt(last.text, true);
  }

  function stop(): void {
    const chat = state().chat;
    if (chat) commands.aiStop(chat.id).catch(fail);
  }

  async function newChat(): Promise<void> {
    const where = scope();
    if (!where) return;
    try {
      assistant.dispatch({ type: 'chatReplaced', chat: await commands.aiChatNew(where) });
    } catch (failure) {
      fail(failure);
    }
  }

  /** The stored chats, or null when they could not be listed. */
  const listChats = (): Promise<ChatSummary[] | null> => commands.aiChatList().catch(() => null);

  async function loadChat(id: string): Promise<void> {
    try {
      assistant.dispatch({ type: 'chatReplaced', chat: await commands.aiChatLoad(id) });
    } catch (failure) {
      fail(failure);
    }
  }

  /** Chooses a platform model (null: the platform's default); answers whether it was stored. */
  async function setPlatformModel(profile: string, model: string | null): Promise<boolean> {
    try {
      assistant.dispatch({ type: 'settingsLoaded', settings: await commands.aiPlatformModelSet(profile, model) });
      return true;
    } catch {
      return false;
    }
  }

  function errorAction(hint: string): void {
    if (hint === 'retry') void retry();
    else if (hint === 'model') links.openSettings('assistant');
    else if (hint === 'topup') commands.openUrl(PLATFORM_SITE).catch(() => undefined);
    else if (hint === 'support') commands.openUrl(SUPPORT_SITE).catch(() => undefined);
  }

  /** Brings the page into view with the words marked; not while a comparison is shown. */
  function goToPlace(page: number, ids: readonly number[]): void {
    const view = documents.getState().activeView;
    if (comparisons.getState().shownId !== null || !view) return;
    if (!Number.isInteger(page) || page < 0 || page >= view.pageCount) return;
    assistant.dispatch({ type: 'cited', place: { page, ids: [...ids] } });
    if (ids.length > 0) navigation.showWord(page, ids[0]);
    else navigation.goToPage(page);
  }

  function followCitation(cite: Citation, loci: Record<string, Locus> | null): void {
    if (cite.kind === 'change') {
      if (comparisons.getState().shownId !== null) links.comparisons.select(cite.change - 1);
      return;
    }
    if (cite.kind === 'page') {
      goToPlace(cite.page, []);
      return;
    }
    const locus = loci?.[`b${cite.block}`];
    const page = locus?.page ?? cite.page;
    if (page !== null && page !== undefined) goToPlace(page, locus?.wordIds ?? []);
  }

  async function applyActions(chat: ChatView, proposal: ProposalState, items: ProposalItem[]): Promise<void> {
    const done = await runProposedActions(items, {
      activeView: () => documents.getState().activeView,
      run: runner.run,
      extractPages: links.pages.extractPages,
      print: links.documents.print,
      openScan: links.openScan,
      protect: links.documents.protect,
      fail: (text) => notify(notices, text, 'error'),
    });
    try {
      const marked = await commands.aiMarkApplied(chat.id, proposal.id, done);
      if (marked) assistant.dispatch({ type: 'chatUpdated', chat: marked });
    } catch (failure) {
      fail(failure);
    }
    runner.reportStatus(`Выполнено действий: ${done} из ${items.length}. Отменить — ${keyText('undo')} по шагам`);
  }

  async function applyEdits(chat: ChatView, proposalId: string, selected: number[]): Promise<void> {
    const doc = documents.getState().activeView!;
    let skipped: string[] = [];
    let applied = 0;
    const view = await runner.run(async () => {
      const answer = await commands.aiApplyEdits(doc.id, chat.id, proposalId, selected);
      if (answer.chat) assistant.dispatch({ type: 'chatUpdated', chat: answer.chat });
      ({ skipped, applied } = answer);
      return answer.view;
    });
    if (!view) return;
    if (applied > 0) {
      assistant.dispatch({ type: 'editsApplied', edits: { doc: view.id, chat: chat.id, proposal: proposalId, before: view.edits - applied } });
    }
    const skippedPart = skipped.length > 0 ? `, пропущено ${skipped.length}` : '';
    runner.reportStatus(`Применено правок: ${applied}${skippedPart}. Отменить разом — ${keyText('undo')}`);
    if (skipped.length > 0) notify(notices, `Пропущено: ${skipped.slice(0, 3).join('; ')}`, 'error');
  }

  /** Applies the chosen items (their indexes, ascending) of a proposal of the open chat. */
  async function apply(proposalId: string, selected: number[]): Promise<void> {
    const chat = state().chat;
    if (!chat || !documents.getState().activeView) return;
    const proposal = proposalOf(chat, proposalId);
    const chosen = selected.map((i) => proposal?.items[i]).filter((item): item is ProposalItem => item !== undefined);
    if (proposal && chosen.length > 0 && chosen.every((item) => item.action)) {
      await applyActions(chat, proposal, chosen);
    } else {
      await applyEdits(chat, proposalId, selected);
    }
  }

  function reject(proposalId: string): void {
    const chat = state().chat;
    if (!chat) return;
    commands
      .aiReject(chat.id, proposalId)
      .then((answer) => answer && assistant.dispatch({ type: 'chatUpdated', chat: answer }))
      .catch(() => undefined);
  }

  /** The assistant settings, read once at start; a failure leaves them absent. */
  function loadSettings(): void {
    commands
      .aiSettingsGet()
      .then((settings) => assistant.dispatch({ type: 'settingsLoaded', settings }))
      .catch(() => undefined);
  }

  /** For the self-test: adopts the settings and profile and opens a new chat of the scope. */
  async function prepare(settings: SettingsView, profile: string): Promise<ChatView | null> {
    assistant.dispatch({ type: 'settingsLoaded', settings });
    assistant.dispatch({ type: 'profileChosen', id: profile });
    const where = scope();
    if (!where) return null;
    try {
      const chat = await commands.aiChatNew(where);
      assistant.dispatch({ type: 'chatReplaced', chat });
      return chat;
    } catch {
      return null;
    }
  }

  return {
    followScope,
    received: (event: AiEvent) => assistant.dispatch({ type: 'eventReceived', event }),
    loadSettings,
    chooseProfile: (id: string) => assistant.dispatch({ type: 'profileChosen', id }),
    send,
    stop,
    newChat,
    listChats,
    loadChat,
    setPlatformModel,
    errorAction,
    followCitation,
    goToPlace,
    apply,
    reject,
    prepare,
  };
}

export type AssistantFlows = ReturnType<typeof assistantFlows>;
