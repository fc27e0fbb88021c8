import { memo, useCallback, useMemo } from 'react';
import { AssistantPanel } from '../../assistant/AssistantPanel';
import type { AssistantFlows } from '../../assistant/assistantFlows';
import { comparisonScope, documentScope, scopeFromKey, scopeKey } from '../../assistant/scope';
import type { SettingsSection } from '../../base/types';
import { assistantStore, comparisonsStore, documentsStore } from '../../state';
import { undoneOf } from '../../state/assistant';

export interface AssistantSectionProps {
  assistant: AssistantFlows;
  openSettings: (section: SettingsSection) => void;
}

/** The assistant panel over the root's assistant state and flows. */
export const AssistantSection = memo(function AssistantSection({ assistant, openSettings }: AssistantSectionProps) {
  const ofComparison = comparisonsStore.useSelect((s) => {
    const shown = comparisonScope(s);
    return shown === undefined ? undefined : scopeKey(shown);
  });
  const ofDocument = documentsStore.useSelect((s) => scopeKey(documentScope(s)));
  const key = ofComparison ?? ofDocument;
  const scope = useMemo(() => scopeFromKey(key), [key]);
  const chat = assistantStore.useSelect((s) => s.chat);
  const live = assistantStore.useSelect((s) => s.live);
  const undoneKeys = assistantStore.useSelect((s) => s.undone);
  const undone = useMemo(() => (chat ? undoneOf(undoneKeys, chat.id) : []), [chat, undoneKeys]);
  const settings = assistantStore.useSelect((s) => s.settings);
  const profileId = assistantStore.useSelect((s) => s.profile);
  const focusPending = assistantStore.useSelect((s) => s.focusPending);
  const store = assistantStore.useStore();
  const onFocusTaken = useCallback(() => store.dispatch({ type: 'focusTaken' }), [store]);
  return (
    <AssistantPanel
      scope={scope}
      chat={chat}
      live={live}
      undone={undone}
      settings={settings}
      profileId={profileId}
      focusPending={focusPending}
      onFocusTaken={onFocusTaken}
      onProfile={assistant.chooseProfile}
      onPlatformModel={assistant.setPlatformModel}
      onSend={(text) => void assistant.send(text)}
      onStop={assistant.stop}
      onNewChat={() => void assistant.newChat()}
      onListChats={assistant.listChats}
      onLoadChat={(id) => void assistant.loadChat(id)}
      onOpenSettings={() => openSettings('assistant')}
      onCite={assistant.followCitation}
      onGoTo={assistant.goToPlace}
      onApply={(proposal, selected) => void assistant.apply(proposal, selected)}
      onReject={assistant.reject}
      onErrorAction={assistant.errorAction}
    />
  );
});
