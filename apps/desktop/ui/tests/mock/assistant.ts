/**
 * The assistant of the mock back end: settings with keys kept apart, chats by scope, and turns
 * that the test plays by sending their events. It models what the interface relies on of the
 * program's assistant commands, not how the program answers.
 */
import type {
  ChatSummary,
  ChatView,
  Item,
  Locus,
  Profile,
  ProposalItem,
  ProposalState,
  ScopeRef,
  Settings,
  SettingsView,
} from '../../src/commands/records';
import { presetProfile } from '../../src/base/profilePreset';
import type { MockBackend } from './backend';

export const FIELD_LABELS: Array<[string, string]> = [
  ['name', 'название'],
  ['baseUrl', 'адрес'],
  ['apiKey', 'ключ'],
  ['model', 'модель'],
  ['temperature', 'температура'],
  ['topP', 'top_p'],
  ['maxOutputTokens', 'предел ответа'],
  ['reasoningEffort', 'усилие рассуждения'],
  ['contextWindow', 'окно контекста'],
  ['headers', 'заголовки'],
  ['systemPrompt', 'подсказка'],
  ['tools', 'инструменты'],
  ['vision', 'картинки страниц'],
  ['stream', 'поток'],
];

export function makeProfile(fields: Partial<Profile> = {}): Profile {
  const server = presetProfile({ name: 'Сервер', baseUrl: 'http://127.0.0.1:8080/v1', contextWindow: 32000 }, 'p1');
  return { ...server, model: 'qwen', ...fields };
}

export function makeProposal(items: Array<Partial<ProposalItem>>, fields: Partial<ProposalState> = {}): ProposalState {
  return {
    id: 'p1',
    items: items.map((item) => ({ block: 0, page: null, old: '', new: '', reason: '', wordIds: [], action: null, ...item })),
    missing: [],
    status: 'open',
    applied: 0,
    ...fields,
  };
}

const LOOPBACK = new Set(['localhost', '127.0.0.1', '::1', '[::1]']);

function hostOf(baseUrl: string): string {
  try {
    return new URL(baseUrl).host;
  } catch {
    return baseUrl;
  }
}

export interface MockAssistantOptions {
  profiles?: Profile[];
  active?: string;
  consents?: string[];
  forbidCustom?: boolean;
  /** Profile ids with a stored key. */
  keys?: Record<string, string>;
}

export class MockAssistant {
  settings: Settings;
  forbidCustom: boolean;
  /** Stored keys by profile id. */
  readonly keys = new Map<string, string>();
  /** Chats by id; the last one of a scope key is its open chat. */
  readonly chats = new Map<string, ChatView>();
  private readonly scopeChats = new Map<string, string>();
  private nextChat = 1;

  constructor(
    private readonly backend: MockBackend,
    options: MockAssistantOptions = {},
  ) {
    const profiles = options.profiles ?? [makeProfile()];
    this.settings = { profiles, active: options.active ?? profiles[0]?.id ?? '', consents: options.consents ?? [] };
    this.forbidCustom = options.forbidCustom ?? false;
    for (const [id, key] of Object.entries(options.keys ?? {})) this.keys.set(id, key);
    this.install();
  }

  view(): SettingsView {
    const hasKey = Object.fromEntries(this.settings.profiles.map((p) => [p.id, this.keys.has(p.id)]));
    return { settings: structuredClone(this.settings), hasKey, forbidCustom: this.forbidCustom, fields: FIELD_LABELS };
  }

  /** The chat of a scope, made on first use. */
  chatOf(scope: ScopeRef): ChatView {
    const key = `${scope.kind}:${scope.id}`;
    const id = this.scopeChats.get(key);
    if (id) return this.chats.get(id)!;
    return this.newChat(key);
  }

  /** The open chat of the active document. */
  get chat(): ChatView {
    const view = this.backend.activeView;
    if (!view) throw new Error('no document is open');
    return this.chatOf({ kind: 'document', id: view.id });
  }

  private newChat(key: string): ChatView {
    const chat: ChatView = { id: `c${this.nextChat++}`, docKey: key, docName: key, title: '', items: [], running: false };
    this.chats.set(chat.id, chat);
    this.scopeChats.set(key, chat.id);
    return chat;
  }

  /** Changes a chat as a command of the program would; answers its new view. */
  change(id: string, change: (chat: ChatView) => Partial<ChatView>): ChatView {
    const chat = { ...this.chats.get(id)!, ...change(this.chats.get(id)!) };
    this.chats.set(id, chat);
    return structuredClone(chat);
  }

  /** Sends one "ai-event" of a chat. */
  emit(payload: Record<string, unknown> & { type: string; chat: string }): void {
    this.backend.emit('ai-event', payload);
  }

  /** Ends the running turn of a chat with an answer, and any items the turn made before it. */
  finish(chat: string, text: string, loci: Record<string, Locus> = {}, before: Item[] = []): void {
    const dto = this.change(chat, (c) => ({
      running: false,
      items: [...c.items, ...before, { kind: 'assistant', text, loci, model: 'qwen' }],
    }));
    this.emit({ type: 'done', chat, dto });
  }

  /** Ends the running turn of a chat with an error item. */
  fail(chat: string, text: string, action?: string): void {
    const item: Item = action ? { kind: 'error', text, action } : { kind: 'error', text };
    const dto = this.change(chat, (c) => ({ running: false, items: [...c.items, item] }));
    this.emit({ type: 'error', chat, text, dto });
  }

  /** Puts a proposal into a chat, as a finished turn leaves it. */
  propose(chat: string, proposal: ProposalState): ChatView {
    return this.change(chat, (c) => ({ items: [...c.items, { kind: 'proposal', proposal }] }));
  }

  private profileOf(id: unknown): Profile | undefined {
    const wanted = typeof id === 'string' && id !== '' ? id : this.settings.active;
    return this.settings.profiles.find((p) => p.id === wanted);
  }

  private send(args: Record<string, unknown>): ChatView {
    const text = String(args.text).trim();
    if (text === '') throw 'Пустое сообщение';
    const profile = this.profileOf(args.profile);
    if (!profile) throw 'Ассистент не настроен: добавьте профиль в настройках';
    const host = hostOf(profile.baseUrl);
    if (!this.settings.consents.includes(profile.id) && !LOOPBACK.has(new URL(profile.baseUrl).hostname)) {
      throw `consent:${profile.platform ? 'платформа Велкора (ООО «Толване»)' : host}`;
    }
    const chat = this.chats.get(String(args.chat));
    if (!chat) throw 'Чат не открыт';
    if (chat.running) throw 'Ассистент ещё отвечает';
    return this.change(chat.id, (c) => ({
      running: true,
      title: c.title || text.slice(0, 60),
      items: [...c.items, { kind: 'user', text: String(args.text) }],
    }));
  }

  private decide(args: Record<string, unknown>, status: 'applied' | 'rejected', applied: number): ChatView | null {
    const chat = this.chats.get(String(args.chat));
    if (!chat) return null;
    return this.change(chat.id, (c) => ({
      items: c.items.map((item) =>
        item.kind === 'proposal' && item.proposal.id === args.proposal
          ? { kind: 'proposal', proposal: { ...item.proposal, status, applied } }
          : item,
      ),
    }));
  }

  private install(): void {
    const b = this.backend;
    const summaries = (): ChatSummary[] =>
      [...this.chats.values()]
        .filter((c) => c.items.length > 0)
        .map((c) => ({ id: c.id, docKey: c.docKey, docName: c.docName, title: c.title, updated: 0, messages: c.items.length }));
    b.handle('ai_settings_get', () => this.view())
      .handle('ai_settings_set', (args) => {
        this.settings = structuredClone(args.settings as Settings);
        for (const [id, key] of Object.entries(args.keys as Record<string, string>)) {
          if (key.trim() === '') this.keys.delete(id);
          else this.keys.set(id, key.trim());
        }
        return this.view();
      })
      .handle('ai_consent', (args) => {
        if (!this.settings.consents.includes(String(args.profile))) this.settings.consents.push(String(args.profile));
        return null;
      })
      .handle('ai_chat_open', (args) => structuredClone(this.chatOf(args.scope as ScopeRef)))
      .handle('ai_chat_new', (args) => {
        const scope = args.scope as ScopeRef;
        return structuredClone(this.newChat(`${scope.kind}:${scope.id}`));
      })
      .handle('ai_chat_list', summaries)
      .handle('ai_chat_load', (args) => {
        const chat = this.chats.get(String(args.id));
        if (!chat) throw 'Чат не найден';
        return structuredClone(chat);
      })
      .handle('ai_send', (args) => this.send(args))
      .handle('ai_stop', () => null)
      .handle('ai_reject', (args) => this.decide(args, 'rejected', 0))
      .handle('ai_mark_applied', (args) => this.decide(args, 'applied', Number(args.applied)));
  }
}
