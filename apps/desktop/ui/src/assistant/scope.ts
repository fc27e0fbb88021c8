/** What the assistant talks about: the active document, or the comparison shown once its report is ready. */
import type { ScopeRef } from '../commands';
import type { ComparisonsState } from '../state/comparisons';
import { shownTab } from '../state/comparisons';
import type { DocumentsState } from '../state/documents';

/** The scope of the comparison shown: none before its report; undefined while no comparison is shown. */
export function comparisonScope(comparisons: ComparisonsState): ScopeRef | null | undefined {
  if (comparisons.shownId === null) return undefined;
  const tab = shownTab(comparisons);
  return tab?.report ? { kind: 'compare', id: tab.job.id } : null;
}

export function documentScope(documents: DocumentsState): ScopeRef | null {
  const view = documents.activeView;
  return view ? { kind: 'document', id: view.id } : null;
}

export function scopeOf(documents: DocumentsState, comparisons: ComparisonsState): ScopeRef | null {
  const shown = comparisonScope(comparisons);
  return shown === undefined ? documentScope(documents) : shown;
}

/** The scope's identity as one text ("" without a scope). */
export const scopeKey = (scope: ScopeRef | null) => (scope ? `${scope.kind}:${scope.id}` : '');

/**
 * What a chat belongs to, as one text: the scope, and for a document its file path, which the
 * program keys the document's chats by. A document saved under another name keeps its id but
 * belongs to another chat from then on.
 */
export function chatKey(scope: ScopeRef | null, documents: DocumentsState): string {
  const path = scope?.kind === 'document' ? documents.activeView?.path ?? '' : '';
  return path ? `${scopeKey(scope)}\n${path}` : scopeKey(scope);
}

/** The scope from its identity. */
export function scopeFromKey(key: string): ScopeRef | null {
  const [kind, id] = key.split(':');
  if (kind !== 'document' && kind !== 'compare') return null;
  return { kind, id: Number(id) };
}
