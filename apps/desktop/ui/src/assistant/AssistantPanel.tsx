import { useState } from 'react';
import type { ChatSummary, ChatView, ScopeRef, SettingsView } from '../commands';
import { Icon } from '../widgets/Icon';
import { ChatFeed, type ChatIntents } from './ChatFeed';
import { Composer } from './Composer';
import type { LiveTurn } from '../state/liveTurn';
import { PanelHead } from './PanelHead';
import { isConfigured, shownProfile } from './profiles';
import { usePlatformFigures } from './usePlatformFigures';

export interface AssistantPanelProps extends ChatIntents {
  scope: ScopeRef | null;
  chat: ChatView | null;
  live: LiveTurn | null;
  /** The proposals of the open chat whose applied edits an undo took back, by id. */
  undone: readonly string[];
  settings: SettingsView | null;
  /** The id of the profile the panel sends with. */
  profileId: string;
  focusPending: boolean;
  onFocusTaken: () => void;
  onProfile: (id: string) => void;
  /** Chooses a platform model of a profile (null: the default); answers whether it was stored. */
  onPlatformModel: (profile: string, model: string | null) => Promise<boolean>;
  onStop: () => void;
  onNewChat: () => void;
  onListChats: () => Promise<ChatSummary[] | null>;
  onLoadChat: (id: string) => void;
}

const NO_SCOPE_TEXT =
  'Откройте документ — ассистент ответит на вопросы по нему, найдёт нужное место, проверит на ошибки и предложит правки.';

function placeholderOf(scope: ScopeRef, configured: boolean): string {
  if (!configured) return 'Сначала настройте ассистента';
  return scope.kind === 'compare' ? 'Вопрос о различиях…' : 'Вопрос или просьба по документу…';
}

/**
 * The assistant in the inspector: the chat of the scope with its live turn, the composer, the
 * profile and chat choices. It renders and reports intents; the root holds the chat and runs
 * the commands. Its own state (composer text, popovers, platform figures) lives while it is shown.
 */
export function AssistantPanel(props: AssistantPanelProps) {
  const { scope, chat, settings } = props;
  const [text, setText] = useState('');
  const [refresh, setRefresh] = useState(0);
  const shown = shownProfile(settings, props.profileId);
  const live = props.live && chat && props.live.chat === chat.id ? props.live : null;
  const busy = chat !== null && (chat.running || live !== null);
  const configured = isConfigured(shown);
  const platform = usePlatformFigures({
    profile: shown?.id ?? '',
    platform: shown?.platform ?? false,
    items: chat?.items.length ?? 0,
    running: chat?.running ?? false,
    refresh,
  });

  if (!scope) {
    return (
      <div className="ai-panel">
        <div className="ai-empty">
          <div className="ai-hero">
            <Icon name="sparkle" size={36} />
          </div>
          <p>{NO_SCOPE_TEXT}</p>
        </div>
      </div>
    );
  }

  const send = () => {
    if (text.trim() === '' || busy || !configured) return;
    props.onSend(text);
    setText('');
  };
  const setModel = (model: string | null) => {
    if (!shown) return;
    void props.onPlatformModel(shown.id, model).then((stored) => stored && setRefresh((n) => n + 1));
  };

  return (
    <div className="ai-panel">
      <PanelHead
        profiles={settings?.settings.profiles ?? []}
        shown={shown}
        platform={platform}
        chat={chat}
        busy={busy}
        onProfile={props.onProfile}
        onPlatformModel={setModel}
        onOpenSettings={props.onOpenSettings}
        onListChats={props.onListChats}
        onLoadChat={props.onLoadChat}
        onNewChat={props.onNewChat}
      />
      <ChatFeed
        scope={scope.kind}
        chat={chat}
        live={live}
        undone={props.undone}
        configured={configured}
        onSend={(preset) => !busy && props.onSend(preset)}
        onOpenSettings={props.onOpenSettings}
        onCite={props.onCite}
        onGoTo={props.onGoTo}
        onApply={props.onApply}
        onReject={props.onReject}
        onErrorAction={props.onErrorAction}
      />
      <Composer
        text={text}
        onText={setText}
        placeholder={placeholderOf(scope, configured)}
        disabled={!configured}
        busy={busy}
        onSend={send}
        onStop={props.onStop}
        focusPending={props.focusPending}
        onFocusTaken={props.onFocusTaken}
      />
    </div>
  );
}
