/**
 * The composition of one root: its stores, the flows over them, the table of actions that the
 * menu and the keys share, and the handle of the self-test. Made once per mounted root; only
 * the root holds it, and it hands each part of the page the flows that part uses.
 */
import { comparisonFlows } from '../compare/comparisonFlows';
import { assemblyFlows } from './assemblyFlows';
import { automationHandle } from './automation';
import { documentFlows } from './documentFlows';
import { actionTable } from './menuActions';
import { navigationFlows } from './navigationFlows';
import { pageActionFlows } from './pageActionFlows';
import { redactionFlows } from './redactionFlows';
import { rootActions, type Flows } from './rootActions';
import { searchFlows } from './searchFlows';
import type { Stores } from './stores';
import { wordEditingFlows } from './wordEditingFlows';

export function createApplication(stores: Stores) {
  const flows: Flows = {
    documents: documentFlows(stores),
    assembly: assemblyFlows(stores),
    pages: pageActionFlows(stores),
    redaction: redactionFlows(stores),
    search: searchFlows(stores),
    navigation: navigationFlows(stores),
    comparisons: comparisonFlows(stores),
    words: wordEditingFlows(stores),
  };
  const actions = rootActions(stores, flows);
  return { stores, flows, actions, table: actionTable(actions), automation: automationHandle(flows, actions) };
}

export type Application = ReturnType<typeof createApplication>;
