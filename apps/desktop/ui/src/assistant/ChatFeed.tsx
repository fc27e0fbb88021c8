import { useEffect, useRef, type ReactNode } from 'react';
import type { ChatView, Item, Locus } from '../commands';
import { Icon } from '../widgets/Icon';
import type { Citation } from './answer';
import { stripCitations } from './answer';
import { AnswerText } from './AnswerText';
import type { LiveTurn } from '../state/liveTurn';
import { errorActionLabel, PRESETS, runningToolText, type ScopeKind } from './profiles';
import { ProposalCard } from './ProposalCard';

/** What the user asks of the chat's contents. */
export interface ChatIntents {
  onSend: (text: string) => void;
  onOpenSettings: () => void;
  onCite: (cite: Citation, loci: Record<string, Locus> | null) => void;
  onGoTo: (page: number, wordIds: number[]) => void;
  onApply: (proposal: string, selected: number[]) => void;
  onReject: (proposal: string) => void;
  onErrorAction: (hint: string) => void;
}

export interface ChatFeedProps extends ChatIntents {
  scope: ScopeKind;
  chat: ChatView | null;
  /** The live turn of the open chat, or null. */
  live: LiveTurn | null;
  configured: boolean;
  /** The proposals of the chat whose applied edits an undo took back, by id. */
  undone: readonly string[];
}

function EmptyFeed({ scope, configured, onSend, onOpenSettings }: Pick<ChatFeedProps, 'scope' | 'configured' | 'onSend' | 'onOpenSettings'>) {
  return (
    <div className="ai-empty">
      <div className="ai-hero">
        <Icon name="sparkle" size={36} />
      </div>
      {configured ? (
        <>
          <p>
            {scope === 'compare'
              ? 'Спросите, что изменилось между редакциями.'
              : 'Спросите что угодно по документу. Ответ покажет, откуда он взят.'}
          </p>
          <div className="ai-actions">
            {PRESETS[scope].map((preset) => (
              <button key={preset.label} type="button" className="ai-chip" onClick={() => onSend(preset.prompt)}>
                {preset.label}
              </button>
            ))}
          </div>
        </>
      ) : (
        <>
          <p>Подключите модель по стандарту OpenAI API: адрес сервера, ключ и имя модели.</p>
          <button type="button" className="primary" onClick={onOpenSettings}>
            Настроить ассистента…
          </button>
        </>
      )}
    </div>
  );
}

function AssistantBubble({ item, onCite }: { item: Extract<Item, { kind: 'assistant' }>; onCite: ChatFeedProps['onCite'] }) {
  const copy = () => {
    navigator.clipboard?.writeText(stripCitations(item.text)).catch(() => undefined);
  };
  return (
    <div className="ai-msg assistant">
      <AnswerText text={item.text} onCite={(cite) => onCite(cite, item.loci)} />
      <div className="ai-msg-foot">
        <button type="button" className="tb" title="Копировать ответ" aria-label="Копировать ответ" onClick={copy}>
          <Icon name="copy" size={14} />
        </button>
        {item.model && <span className="hint-text">{item.model}</span>}
      </div>
    </div>
  );
}

function ItemView({ item, props }: { item: Item; props: ChatFeedProps }) {
  switch (item.kind) {
    case 'user':
      return <div className="ai-msg user">{item.text}</div>;
    case 'assistant':
      return <AssistantBubble item={item} onCite={props.onCite} />;
    case 'tool':
      return <div className="ai-tool">{item.summary}</div>;
    case 'note':
      return <div className="ai-tool note">{item.text}</div>;
    case 'proposal':
      return (
        <ProposalCard
          proposal={item.proposal}
          undone={props.undone.includes(item.proposal.id)}
          readOnly={props.scope === 'compare'}
          onApply={(selected) => props.onApply(item.proposal.id, selected)}
          onReject={() => props.onReject(item.proposal.id)}
          onGoTo={props.onGoTo}
        />
      );
    case 'error': {
      const label = errorActionLabel(item.action);
      return (
        <div className="ai-msg error">
          {item.text}
          {label && (
            <div>
              <button type="button" className="secondary ai-error-action" onClick={() => props.onErrorAction(item.action!)}>
                {label}
              </button>
            </div>
          )}
        </div>
      );
    }
    default:
      return null;
  }
}

function LiveView({ live, props }: { live: LiveTurn; props: ChatFeedProps }) {
  const noAction = () => undefined;
  return (
    <>
      {live.tools.map((tool) => (
        <div key={tool.id} className={tool.summary === undefined ? 'ai-tool busy' : 'ai-tool'}>
          {tool.summary ?? runningToolText(tool.name)}
        </div>
      ))}
      {live.notes.map((note, i) => (
        <div key={i} className="ai-tool note">
          {note}
        </div>
      ))}
      {live.proposals.map((proposal) => (
        <ProposalCard key={proposal.id} proposal={proposal} readOnly onApply={noAction} onReject={noAction} onGoTo={props.onGoTo} />
      ))}
      <div className="ai-msg assistant live">
        {live.text === '' ? (
          <span className="ai-typing">Думаю…</span>
        ) : (
          <AnswerText text={live.text} onCite={(cite) => props.onCite(cite, null)} />
        )}
      </div>
    </>
  );
}

/** The chat's items, then the live turn; kept scrolled to its end as the chat grows. */
export function ChatFeed(props: ChatFeedProps) {
  const { chat, live } = props;
  const feed = useRef<HTMLDivElement>(null);
  const items = chat?.items ?? [];

  useEffect(() => {
    const el = feed.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [items.length, live?.text, live?.tools.length]);

  let content: ReactNode;
  if (items.length === 0 && !live) content = <EmptyFeed {...props} />;
  else
    content = (
      <>
        {items.map((item, i) => (
          <ItemView key={`${chat?.id}:${i}`} item={item} props={props} />
        ))}
        {live && <LiveView live={live} props={props} />}
      </>
    );
  return (
    <div className="ai-feed" ref={feed}>
      {content}
    </div>
  );
}
