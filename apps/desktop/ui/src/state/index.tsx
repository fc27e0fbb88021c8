/**
 * The interface's stores, one per concern, made once for each mounted root and handed to the
 * page through their own contexts. A store is a reducer with typed actions (`store.ts`); flows
 * take the stores they use, components read them through `<kind>.useSelect`.
 */
import type { ReactNode } from 'react';
import { comparisonTabKey, documentTabKey } from '../base/notices';
import { assistantStore, type AssistantStore } from './assistant';
import { comparisonsStore, type ComparisonsStore } from './comparisons';
import { dialogsStore, type DialogsStore } from './dialogs';
import { documentsStore, type DocumentsStore } from './documents';
import { editingStore, wordsInFocus, type EditingStore } from './editing';
import { layoutStore, type LayoutStore } from './layout';
import { noticesStore, type NoticesStore } from './notices';
import { searchStore, type SearchStore } from './search';
import { viewStore, type ViewStore } from './view';

export interface Stores {
  documents: DocumentsStore;
  view: ViewStore;
  layout: LayoutStore;
  search: SearchStore;
  editing: EditingStore;
  comparisons: ComparisonsStore;
  assistant: AssistantStore;
  notices: NoticesStore;
  dialogs: DialogsStore;
}

export function createStores(): Stores {
  return {
    documents: documentsStore.create(),
    view: viewStore.create(),
    layout: layoutStore.create(),
    search: searchStore.create(),
    editing: editingStore.create(),
    comparisons: comparisonsStore.create(),
    assistant: assistantStore.create(),
    notices: noticesStore.create(),
    dialogs: dialogsStore.create(),
  };
}

export function StoresProvider({ stores, children }: { stores: Stores; children: ReactNode }) {
  return (
    <documentsStore.Provider value={stores.documents}>
      <viewStore.Provider value={stores.view}>
        <layoutStore.Provider value={stores.layout}>
          <searchStore.Provider value={stores.search}>
            <editingStore.Provider value={stores.editing}>
              <comparisonsStore.Provider value={stores.comparisons}>
                <assistantStore.Provider value={stores.assistant}>
                  <noticesStore.Provider value={stores.notices}>
                    <dialogsStore.Provider value={stores.dialogs}>{children}</dialogsStore.Provider>
                  </noticesStore.Provider>
                </assistantStore.Provider>
              </comparisonsStore.Provider>
            </editingStore.Provider>
          </searchStore.Provider>
        </layoutStore.Provider>
      </viewStore.Provider>
    </documentsStore.Provider>
  );
}

/**
 * What follows the active view in the other stores: the page selection and the redaction mode
 * (view), and word editing, which belongs to the document it started on. Answers the function
 * that stops following.
 */
export function followActiveView({ documents, view, editing }: Pick<Stores, 'documents' | 'view' | 'editing'>): () => void {
  let last = documents.getState().activeView;
  return documents.subscribe(() => {
    const next = documents.getState().activeView;
    if (next === last) return;
    const otherDocument = next?.id !== last?.id;
    last = next;
    view.dispatch({ type: 'activeViewChanged', view: next });
    if (otherDocument) editing.dispatch({ type: 'ended' });
  });
}

/** The key of the tab shown: the comparison shown, else the active document; null without either. */
function shownTabKey({ documents, comparisons }: Pick<Stores, 'documents' | 'comparisons'>): string | null {
  const compared = comparisons.getState().shownId;
  if (compared !== null) return comparisonTabKey(compared);
  const active = documents.getState().activeView;
  return active ? documentTabKey(active.id) : null;
}

/** The notices follow the tab shown, so that a tab's notices go with it. Answers the function that stops following. */
export function followShownTab(stores: Pick<Stores, 'documents' | 'comparisons' | 'notices'>): () => void {
  const follow = () => stores.notices.dispatch({ type: 'tabShown', key: shownTabKey(stores) });
  follow();
  const stops = [stores.documents.subscribe(follow), stores.comparisons.subscribe(follow)];
  return () => stops.forEach((stop) => stop());
}

/** The inspector's tab follows words being edited or selected. Answers the function that stops following. */
export function followWordFocus({ editing, layout }: Pick<Stores, 'editing' | 'layout'>): () => void {
  let last = { word: editing.getState().word, count: editing.getState().selectedWords };
  return editing.subscribe(() => {
    const { word, selectedWords: count } = editing.getState();
    if (word === last.word && count === last.count) return;
    last = { word, count };
    layout.dispatch({ type: 'wordFocusChanged', on: wordsInFocus(editing.getState()) });
  });
}

export { assistantStore, comparisonsStore, dialogsStore, documentsStore, editingStore, layoutStore, noticesStore, searchStore, viewStore };
