import { useState } from 'react';
import type { ChatSummary, ChatView, PlatformModels, Profile } from '../commands';
import { Icon } from '../widgets/Icon';
import { Popover, type PopoverEntry } from '../widgets/Popover';
import { belowButton, type Point } from '../widgets/popoverPlacement';
import { profileLabel, shownModelName } from './profiles';

/** The chat list shows at most this many chats. */
export const CHAT_LIST_LIMIT = 30;

export interface PanelHeadProps {
  profiles: readonly Profile[];
  shown: Profile | null;
  platform: { balance: string | null; models: PlatformModels | null };
  chat: ChatView | null;
  busy: boolean;
  onProfile: (id: string) => void;
  /** Chooses a platform model, null for the platform's default. */
  onPlatformModel: (model: string | null) => void;
  onOpenSettings: () => void;
  onListChats: () => Promise<ChatSummary[] | null>;
  onLoadChat: (id: string) => void;
  onNewChat: () => void;
}

type Menu = { anchor: Point; entries: PopoverEntry[] };


export function profileMenu(props: Pick<PanelHeadProps, 'profiles' | 'shown' | 'platform' | 'onProfile' | 'onPlatformModel' | 'onOpenSettings'>): PopoverEntry[] {
  const { profiles, shown, platform } = props;
  const entries: PopoverEntry[] = profiles.map((p) => ({
    id: `profile:${p.id}`,
    label: profileLabel(p),
    checked: p.id === shown?.id,
    onSelect: () => props.onProfile(p.id),
  }));
  const list = platform.models;
  if (shown?.platform && list && list.models.length > 0) {
    const byDefault = list.models.find((m) => m.default)?.id;
    entries.push({
      id: 'model-default',
      label: byDefault ? `Модель по умолчанию (${byDefault})` : 'Модель по умолчанию',
      checked: !list.pinned,
      sepBefore: true,
      onSelect: () => props.onPlatformModel(null),
    });
    for (const model of list.models) {
      entries.push({
        id: `model:${model.id}`,
        label: model.id,
        checked: list.pinned && list.current === model.id,
        onSelect: () => props.onPlatformModel(model.id),
      });
    }
  }
  entries.push({ id: 'settings', label: 'Настроить…', sepBefore: true, onSelect: props.onOpenSettings });
  return entries;
}

export function chatListMenu(chats: readonly ChatSummary[], open: ChatView | null, onLoad: (id: string) => void): PopoverEntry[] {
  if (chats.length === 0) return [{ id: 'none', label: 'Прошлых чатов нет', disabled: true, onSelect: () => undefined }];
  return chats.slice(0, CHAT_LIST_LIMIT).map((c) => ({
    id: c.id,
    label: `${c.title || 'Без названия'} — ${c.docName}`,
    checked: c.id === open?.id,
    onSelect: () => onLoad(c.id),
  }));
}

/** The profile button with its menu, the platform balance, the chat list and the new chat. */
export function PanelHead(props: PanelHeadProps) {
  const { shown, platform, chat, busy } = props;
  const [menu, setMenu] = useState<Menu | null>(null);

  const openChats = async (button: HTMLElement) => {
    const anchor = belowButton(button);
    const chats = await props.onListChats();
    if (chats) setMenu({ anchor, entries: chatListMenu(chats, chat, props.onLoadChat) });
  };

  return (
    <div className="ai-head">
      <button
        type="button"
        className="tb ai-profile"
        title="Профиль модели"
        onClick={(event) => setMenu({ anchor: belowButton(event.currentTarget), entries: profileMenu(props) })}
      >
        <span className="ai-profile-name">{shownModelName(shown, platform.models)}</span>
        <Icon name="chevronDown" size={12} />
      </button>
      <span className="ai-head-gap" />
      {platform.balance && <span className="ai-balance">{platform.balance}</span>}
      <button
        type="button"
        className="tb"
        title="Прошлые чаты"
        aria-label="Прошлые чаты"
        onClick={(event) => void openChats(event.currentTarget)}
      >
        <Icon name="history" />
      </button>
      <button
        type="button"
        className="tb"
        title="Новый чат"
        aria-label="Новый чат"
        disabled={busy || !chat || chat.items.length === 0}
        onClick={props.onNewChat}
      >
        <Icon name="compose" />
      </button>
      <Popover anchor={menu?.anchor ?? null} entries={menu?.entries ?? []} onClose={() => setMenu(null)} />
    </div>
  );
}
