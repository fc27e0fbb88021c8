/**
 * The composition of one root: its stores, the flows over them, the table of actions that the
 * menu and the keys share, and the handle of the self-test. Made once per mounted root; only
 * the root holds it, and it hands each part of the page the flows that part uses.
 */
import { assistantFlows } from '../assistant/assistantFlows';
import { comparisonFlows } from '../compare/comparisonFlows';
import { assemblyFlows } from '../documents/assemblyFlows';
import type { AutomationHandle } from '../base/automation';
import { documentFlows } from '../documents/documentFlows';
import { actionTable, type RootActions } from './menuActions';
import { navigationFlows } from '../state/navigationFlows';
import { pageActionFlows } from '../documents/pageActionFlows';
import { redactionFlows } from '../redaction/redactionFlows';
import { rootActions, type Flows } from './rootActions';
import { searchFlows } from '../search/searchFlows';
import type { Stores } from '../state';
import { wordEditingFlows } from '../words/wordEditingFlows';

export function createApplication(stores: Stores) {
  const documents = documentFlows(stores);
  const pages = pageActionFlows(stores);
  const comparisons = comparisonFlows(stores);
  const search = searchFlows(stores);
  // The assistant opens screens through the actions, which are made over the flows.
  let actions: RootActions | null = null;
  const flows: Flows = {
    documents,
    assembly: assemblyFlows(stores),
    pages,
    redaction: redactionFlows(stores, search),
    search,
    navigation: navigationFlows(stores),
    comparisons,
    words: wordEditingFlows(stores),
    assistant: assistantFlows(stores, {
      pages,
      documents,
      comparisons,
      openScan: () => actions?.openScan(),
      openSettings: (section) => actions?.openSettings(section),
    }),
  };
  actions = rootActions(stores, flows);
  return { stores, flows, actions, table: actionTable(actions), automation: automationHandle(flows, actions) };
}

export type Application = ReturnType<typeof createApplication>;

/** The handle over the root's flows. */
function automationHandle(
  flows: Pick<Flows, 'documents' | 'search' | 'comparisons' | 'assistant'>,
  actions: RootActions,
): AutomationHandle {
  return {
    openPath: flows.documents.open,
    search: (query) => {
      actions.find();
      return flows.search.setQuery(query, true);
    },
    startCompare: flows.comparisons.start,
    focusAssistant: actions.showAssistant,
    aiPrepare: flows.assistant.prepare,
    aiSend: flows.assistant.send,
    settings: actions.openSettings,
  };
}
