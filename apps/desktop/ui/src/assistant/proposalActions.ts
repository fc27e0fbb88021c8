/**
 * The page actions an assistant proposal asks for, carried out one by one on the active
 * document. The assistant numbered the pages as they were when it answered; a page map follows
 * every insertion, move and deletion, so each action finds the pages it meant.
 */
import { commands, errorText, type ActionKind, type DocumentView, type PageWord, type ProposalItem } from '../commands';
import type { DocumentCommand } from '../state/documentRunner';
import { searchKey } from '../base/searchKey';
import { redactionRect } from '../pages/wordBoxes';

/** What the runner uses of the root. */
export interface ActionPorts {
  activeView(): DocumentView | null;
  /** The document runner: a failure is shown and answers null. */
  run(command: DocumentCommand): Promise<DocumentView | null>;
  extractPages(pages?: readonly number[]): Promise<void>;
  print(): void;
  openScan(): void;
  protect(): void;
  /** An error notice. */
  fail(text: string): void;
}

/** Kinds in the order they are carried out. */
const KIND_ORDER: readonly ActionKind[] = [
  'redact',
  'rotate_pages',
  'extract_pages',
  'insert_blank_page',
  'move_pages',
  'delete_pages',
  'print',
  'scan',
  'protect',
];

const rank = (item: ProposalItem) => KIND_ORDER.indexOf(item.action!.kind);

/**
 * Position i holds the page number the assistant used for the page now at i, or null for a
 * page that came in since.
 */
export class PageMap {
  private entries: Array<number | null>;

  constructor(pageCount: number) {
    this.entries = Array.from({ length: pageCount }, (_, i) => i);
  }

  /** The present position of the assistant's page, or null when it is gone. */
  position(page: number | null | undefined): number | null {
    if (page === null || page === undefined) return null;
    const at = this.entries.indexOf(page);
    return at < 0 ? null : at;
  }

  /** The present positions of the assistant's pages that are still there, in the order given. */
  positions(pages: readonly number[]): number[] {
    return pages.map((p) => this.position(p)).filter((p): p is number => p !== null);
  }

  get length(): number {
    return this.entries.length;
  }

  /** A new page after position `after`, or at the start for null. */
  inserted(after: number | null): void {
    this.entries.splice(after === null ? 0 : after + 1, 0, null);
  }

  /** The pages in the new order, given as the present positions in their new order. */
  reordered(order: readonly number[]): void {
    this.entries = order.map((i) => this.entries[i]);
  }

  removed(positions: readonly number[]): void {
    const gone = new Set(positions);
    this.entries = this.entries.filter((_, i) => !gone.has(i));
  }
}

/**
 * The order after moving `moved` (present positions) as one run in front of `to` among the
 * rest: at the end when `to` is no page, at the start when `to` is itself moved.
 */
export function movedOrder(count: number, moved: readonly number[], to: number | null): number[] {
  const run = [...new Set(moved)].sort((a, b) => a - b);
  const taken = new Set(run);
  const rest = Array.from({ length: count }, (_, i) => i).filter((i) => !taken.has(i));
  let at = rest.length;
  if (to !== null && taken.has(to)) at = 0;
  else if (to !== null && to >= 0 && to < count) at = rest.indexOf(to);
  return [...rest.slice(0, at), ...run, ...rest.slice(at)];
}

/** The words a "redact" item names: its text is that of `old`, "Затереть «…»". */
function redactedText(item: ProposalItem): string {
  const quoted = /^Затереть «(.*)»$/su.exec(item.old);
  return quoted ? quoted[1] : item.old;
}

/**
 * The areas of the words to black out, or null when they no longer read the item's text (the
 * page changed since the proposal).
 */
function redactionAreas(item: ProposalItem, words: readonly PageWord[]) {
  const byId = new Map(words.map((w) => [w.id, w]));
  const named = item.wordIds.map((id) => byId.get(id));
  if (named.some((w) => w === undefined)) return null;
  const found = named as PageWord[];
  if (searchKey(found.map((w) => w.text).join(' ')) !== searchKey(redactedText(item))) return null;
  return found.map(redactionRect);
}

/** Carries out one item; answers whether it counts as carried out. */
async function runItem(item: ProposalItem, map: PageMap, ports: ActionPorts): Promise<boolean> {
  const action = item.action!;
  switch (action.kind) {
    case 'redact': {
      const page = map.position(item.page);
      if (page === null) return false;
      const areas = redactionAreas(item, await commands.pageText(page));
      if (areas === null) {
        ports.fail(`«${redactedText(item)}»: слова изменились`);
        return false;
      }
      if (areas.length === 0) return false;
      return (await ports.run(() => commands.redactAreas(page, areas))) !== null;
    }
    case 'rotate_pages':
      for (const page of map.positions(action.pages)) {
        await ports.run(() => commands.rotatePage(page, action.degrees ?? 90));
      }
      return true;
    case 'extract_pages': {
      const pages = map.positions(action.pages);
      await ports.extractPages(pages.length > 0 ? pages : undefined);
      return true;
    }
    case 'insert_blank_page': {
      const after = action.to === null ? null : map.position(action.to);
      if (action.to !== null && after === null) return false;
      if ((await ports.run(() => commands.insertBlankPage(after))) === null) return false;
      map.inserted(after);
      return true;
    }
    case 'move_pages': {
      const moved = map.positions(action.pages);
      if (moved.length === 0) return false;
      const order = movedOrder(map.length, moved, map.position(action.to));
      if ((await ports.run(() => commands.reorderPages(order))) === null) return false;
      map.reordered(order);
      return true;
    }
    case 'delete_pages': {
      const pages = [...new Set(map.positions(action.pages))];
      if (pages.length === 0 || pages.length >= map.length) return false;
      if ((await ports.run(() => commands.deletePages(pages))) === null) return false;
      map.removed(pages);
      return true;
    }
    case 'print':
      ports.print();
      return true;
    case 'scan':
      ports.openScan();
      return true;
    case 'protect':
      ports.protect();
      return true;
    default:
      return false;
  }
}

/**
 * Carries out the chosen action items on the active document in the order of their kinds,
 * each awaited before the next; a failure is shown and the next item follows. Answers the
 * number carried out.
 */
export async function runProposedActions(items: readonly ProposalItem[], ports: ActionPorts): Promise<number> {
  const view = ports.activeView();
  if (!view) return 0;
  const map = new PageMap(view.pageCount);
  // A stable sort: items of one kind keep their order; unknown kinds come first and do nothing.
  const ordered = items.filter((item) => item.action).sort((a, b) => rank(a) - rank(b));
  let done = 0;
  for (const item of ordered) {
    try {
      if (await runItem(item, map, ports)) done += 1;
    } catch (failure) {
      ports.fail(errorText(failure));
    }
  }
  return done;
}
