/**
 * A mock of the program for tests: it implements the window's bridge with a small in-memory
 * model of open documents, answers the shell's own commands, records every call, sends events
 * on request or on a script, and answers dialogs from queues. It never ships in the product.
 *
 * Commands it does not model fail with the shell's unknown-command text unless a test gives a
 * handler; a handler may answer a value, a promise, or throw a text to fail the call.
 */
import type {
  CommandArgs,
  ConfirmOptions,
  EventHandler,
  OpenDialogOptions,
  SaveDialogOptions,
  ShellBridge,
} from '../../src/commands/bridge';
import type {
  CompareDocument,
  CompareResult,
  CompareSideInfo,
  CompareStatus,
  DocumentView,
  PageWord,
  SearchResult,
  SourceDto,
} from '../../src/commands/records';
import { ERROR_TEXTS } from '../../src/commands/errorKinds';
import { makeStats } from './comparison';
import { A4, fileNameOf, makeDocumentView, makeWords, tabOf } from './fixtures';
import { pagePictureDataUrl } from './pictures';

export type Handler = (args: CommandArgs, backend: MockBackend) => unknown;

/** A file the mock can open. */
export interface MockFile {
  pageCount: number;
  /** Words of every page, by page index; pages without an entry have the default line. */
  words?: Record<number, PageWord[]>;
  /** The opening password; without one the file opens as it is. */
  password?: string;
  /** Permissions restricted by an owner password. */
  restricted?: boolean;
  sizes?: Array<[number, number]>;
}

export interface MockCall {
  command: string;
  args: CommandArgs;
}

export interface ScriptedEvent {
  /** Milliseconds after `playScript`. */
  at: number;
  event: string;
  payload: unknown;
}

interface OpenDoc {
  view: DocumentView;
  file: MockFile;
}

/** What every comparison of the mock comes to. */
export interface MockComparison {
  result: CompareResult;
  /** The texts of sides without pages. */
  texts?: { a?: CompareDocument; b?: CompareDocument };
  /** Milliseconds after the start at which the comparison is done and says so; never without. */
  doneAfterMs?: number;
  emptyA?: boolean;
  emptyB?: boolean;
}

/** Formats of the files a comparison side can be, by extension. */
const SIDE_FORMATS: Record<string, CompareSideInfo['format']> = {
  pdf: 'pdf',
  jpg: 'image',
  jpeg: 'image',
  png: 'image',
  tif: 'image',
  tiff: 'image',
  docx: 'docx',
  xlsx: 'xlsx',
  txt: 'text',
  md: 'text',
};

/** The width of the thumbnails that the program answers. */
export const THUMBNAIL_WIDTH = 160;

export class MockBackend implements ShellBridge {
  readonly calls: MockCall[] = [];
  /** Texts of `ui_note` calls, in order. */
  readonly notes: string[] = [];
  /** Answers of the open and save dialogs, taken in order; an empty queue answers null. */
  readonly openAnswers: Array<string | string[] | null> = [];
  readonly saveAnswers: Array<string | null> = [];
  readonly confirmAnswers: boolean[] = [];
  readonly dialogCalls: Array<{ kind: 'open' | 'save' | 'confirm'; options: unknown }> = [];
  restarts = 0;
  /** What comparisons come to; without it compare_start fails as an unknown command would. */
  comparison: MockComparison | null = null;
  /** The comparisons started and not closed, by id. */
  readonly comparisons = new Map<number, CompareStatus>();
  /** Reports written with compare_export: path → format. */
  readonly reports = new Map<string, string>();

  private readonly files = new Map<string, MockFile>();
  private readonly docs: OpenDoc[] = [];
  private active = -1;
  // The program numbers its documents from 0, as the mock does, so an id of 0 is an ordinary id.
  private nextDocId = 0;
  private nextSubscription = 1;
  /** Documents the mock holds for comparisons only, outside the tabs. */
  private readonly held: OpenDoc[] = [];
  private nextCompareId = 1;
  private readonly subscriptions = new Map<number, { event: string; handler: EventHandler }>();
  private readonly handlers = new Map<string, Handler>();
  private readonly delays = new Map<string, number>();

  constructor(files: Record<string, MockFile> = {}) {
    for (const [path, file] of Object.entries(files)) this.files.set(path, file);
    this.installDefaults();
  }

  /** Answers `command` with `handler` from now on, in place of the mock's own answer. */
  handle(command: string, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  /** Delays every answer of `command` by `ms` milliseconds of the page's timers. */
  delay(command: string, ms: number): this {
    this.delays.set(command, ms);
    return this;
  }

  addFile(path: string, file: MockFile): this {
    this.files.set(path, file);
    return this;
  }

  /** The calls of one command, in order. */
  callsOf(command: string): CommandArgs[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  get activeView(): DocumentView | null {
    return this.docs[this.active]?.view ?? null;
  }

  /** Sends an event to every subscription of its name, as the program does. */
  emit(event: string, payload: unknown): void {
    for (const { event: name, handler } of [...this.subscriptions.values()]) {
      if (name === event) handler(payload);
    }
  }

  /** Number of live subscriptions of an event. */
  listeners(event: string): number {
    return [...this.subscriptions.values()].filter((s) => s.event === event).length;
  }

  /** Sends the events of a script at their times; answers the function that stops it. */
  playScript(script: readonly ScriptedEvent[]): () => void {
    const timers = script.map((step) => setTimeout(() => this.emit(step.event, step.payload), step.at));
    return () => timers.forEach(clearTimeout);
  }

  /** Makes this mock the page's bridge. */
  install(target: Window = window): this {
    target.velkoraShell = this;
    return this;
  }

  // --- the bridge -------------------------------------------------------------------------

  async invoke(command: string, args: CommandArgs): Promise<unknown> {
    this.calls.push({ command, args });
    const delay = this.delays.get(command);
    if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
    const handler = this.handlers.get(command);
    if (!handler) throw `Command ${command} not found`;
    return handler(args, this);
  }

  async listen(event: string, handler: EventHandler): Promise<number> {
    const id = this.nextSubscription++;
    this.subscriptions.set(id, { event, handler });
    return id;
  }

  unlisten(id: number): void {
    this.subscriptions.delete(id);
  }

  readonly dialog = {
    open: async (options: OpenDialogOptions) => {
      this.dialogCalls.push({ kind: 'open', options });
      return this.openAnswers.shift() ?? null;
    },
    save: async (options: SaveDialogOptions) => {
      this.dialogCalls.push({ kind: 'save', options });
      return this.saveAnswers.shift() ?? null;
    },
  };

  readonly process = {
    restart: async () => {
      this.restarts += 1;
    },
  };

  readonly updater = { check: async () => null };

  async confirm(message: string, options?: ConfirmOptions): Promise<boolean> {
    this.dialogCalls.push({ kind: 'confirm', options: { message, ...options } });
    return this.confirmAnswers.shift() ?? false;
  }

  // --- the modelled commands ---------------------------------------------------------------

  private installDefaults(): void {
    const none = () => null;
    const shell: Record<string, Handler> = {
      launch_path: none,
      launch_compare: none,
      launch_probe: () => false,
      launch_after_crash: () => false,
      launch_selftest: none,
      app_version: () => '0.9.2',
      build_info: () => ({ version: '0.9.2', commit: '0123456789', built: '2025-01-01', os: 'linux', arch: 'x86_64' }),
      ui_note: (args) => {
        this.notes.push(String(args.text));
        return null;
      },
      set_theme: none,
      restore_paths_take: () => [],
      update_disabled: () => false,
      update_check_linux: none,
      open_document_paths: () => this.docs.map((d) => d.view.path).filter((path) => /\.pdf$/i.test(path)),
      font_catalog: () => [],
      replace_word: (args) =>
        this.editWords(args, (words) => {
          const id = Number(args.wordId);
          if (!words.some((w) => w.id === id)) throw 'Слово не найдено на странице';
          return words.map((w) => (w.id === id ? { ...w, text: String(args.text) } : w));
        }),
      delete_words: (args) =>
        this.editWords(args, (words) => {
          const ids = new Set(args.wordIds as number[]);
          return words.filter((w) => !ids.has(w.id)).map((w, id) => ({ ...w, id }));
        }),
      unsaved_documents: () => this.docs.filter((d) => d.view.modified).map((d) => d.view.fileName),
      open_document: (args) => this.open(String(args.path), (args.password as string | null) ?? null),
      refresh: () => this.requireActive().view,
      document_tabs: () => this.docs.map((d, i) => tabOf(d.view, i === this.active)),
      activate_document: (args) => {
        const index = this.indexOf(Number(args.id));
        this.active = index;
        return this.docs[index].view;
      },
      close_document: (args) => this.close(Number(args.id)),
      set_page: (args) => {
        this.setPage(Number(args.page));
        return null;
      },
      go_to_page: (args) => {
        this.setPage(Number(args.page));
        return this.requireActive().view;
      },
      page_sizes: () => this.sizesOf(this.requireActive()),
      page_sizes_of: (args) => this.sizesOf(this.docById(Number(args.id))),
      page_render: (args) => this.render(this.requireActive(), Number(args.page)),
      page_render_of: (args) => this.render(this.docById(Number(args.id)), Number(args.page)),
      page_text: (args) => this.render(this.requireActive(), Number(args.page)).words,
      page_text_of: (args) => this.render(this.docById(Number(args.id)), Number(args.page)).words,
      page_thumbnail: (args) => {
        const doc = this.requireActive();
        const page = this.pageOf(doc, Number(args.page));
        return pagePictureDataUrl(page, THUMBNAIL_WIDTH, this.sizesOf(doc)[page]);
      },
      search: (args) => this.search(String(args.query)),
      save: () => this.updateActive((v) => ({ ...v, modified: false, edits: 0 })),
      save_as: (args) =>
        this.updateActive((v) => ({ ...v, path: String(args.path), fileName: fileNameOf(String(args.path)), modified: false, edits: 0 })),
      compare_start: (args) => this.startComparison(args.a as SourceDto, args.b as SourceDto),
      compare_status: (args) => this.comparisonOf(Number(args.id)),
      compare_result: (args) => {
        const status = this.comparisonOf(Number(args.id));
        if (status.stage.stage !== 'done') throw 'Сравнение ещё не готово';
        return this.comparison!.result;
      },
      compare_text: (args) => {
        this.comparisonOf(Number(args.id));
        const text = this.comparison?.texts?.[args.side === 'a' ? 'a' : 'b'];
        if (!text) throw 'Текст ещё не извлечён';
        return text;
      },
      compare_close: (args) => {
        this.comparisons.delete(Number(args.id));
        return null;
      },
      compare_export: (args) => {
        this.comparisonOf(Number(args.id));
        this.reports.set(String(args.path), String(args.format));
        return String(args.path);
      },
      undo: () => {
        const doc = this.requireActive();
        if (!doc.view.canUndo) throw 'Отменять нечего';
        return this.updateActive((v) => ({ ...v, canUndo: false, revision: v.revision + 1 }));
      },
    };
    for (const [command, handler] of Object.entries(shell)) this.handlers.set(command, handler);
  }

  private open(path: string, password: string | null): DocumentView {
    const file = this.files.get(path);
    if (!file) throw `Не удалось прочитать файл: нет такого файла: ${path}`;
    if (file.password !== undefined) {
      if (password === null) throw ERROR_TEXTS.password_required;
      if (password !== file.password) throw ERROR_TEXTS.wrong_password;
    }
    const id = this.nextDocId++;
    const words = file.words?.[0] ?? makeWords(`Страница 1 файла ${fileNameOf(path)}`);
    // As the program's, the view carries its current page's size.
    const [widthPt, heightPt] = file.sizes?.[0] ?? A4;
    const view = {
      ...makeDocumentView({ id, path, pageCount: file.pageCount, words, widthPt, heightPt }),
      restricted: !!file.restricted,
    };
    this.docs.push({ view, file });
    this.active = this.docs.length - 1;
    return view;
  }

  private close(id: number): DocumentView | null {
    const index = this.indexOf(id);
    this.docs.splice(index, 1);
    if (index <= this.active && this.active > 0) this.active -= 1;
    if (this.docs.length === 0) this.active = -1;
    return this.activeView;
  }

  private indexOf(id: number): number {
    const index = this.docs.findIndex((d) => d.view.id === id);
    if (index < 0) throw 'Такой вкладки нет';
    return index;
  }

  private docById(id: number): OpenDoc {
    const doc = this.docs.find((d) => d.view.id === id) ?? this.held.find((d) => d.view.id === id);
    if (!doc) throw 'Документ закрыт';
    return doc;
  }

  private requireActive(): OpenDoc {
    const doc = this.docs[this.active];
    if (!doc) throw 'Файл не открыт';
    return doc;
  }

  private pageOf(doc: OpenDoc, page: number): number {
    if (!Number.isInteger(page) || page < 0 || page >= doc.view.pageCount) throw `Страницы ${page + 1} нет`;
    return page;
  }

  private setPage(page: number): void {
    const doc = this.requireActive();
    this.pageOf(doc, page);
    const { words, widthPt, heightPt } = this.render(doc, page);
    doc.view = { ...doc.view, page, words, widthPt, heightPt };
  }

  private sizesOf(doc: OpenDoc): Array<[number, number]> {
    return Array.from({ length: doc.view.pageCount }, (_, i) => doc.file.sizes?.[i] ?? A4);
  }

  private render(doc: OpenDoc, page: number) {
    this.pageOf(doc, page);
    const [widthPt, heightPt] = this.sizesOf(doc)[page];
    const words = doc.file.words?.[page] ?? makeWords(`Страница ${page + 1} файла ${doc.view.fileName}`);
    return { page, widthPt, heightPt, renderError: null, words, wordsError: null };
  }

  /** Search of one-part queries: a word matches when the query's key occurs in its key. */
  private search(query: string): SearchResult {
    const doc = this.requireActive();
    const key = query.toLowerCase().replace(/ё/g, 'е').replace(/[^\p{L}\p{N}]/gu, '');
    const hits = [];
    if (key) {
      for (let page = 0; page < doc.view.pageCount; page += 1) {
        for (const word of this.render(doc, page).words) {
          const wordKey = word.text.toLowerCase().replace(/ё/g, 'е').replace(/[^\p{L}\p{N}]/gu, '');
          if (wordKey.includes(key)) hits.push({ page, wordId: word.id, wordIds: [word.id], text: word.text });
        }
      }
    }
    return { query, hits, pendingPages: [] };
  }

  /**
   * A word command on the current page, as the program does it: word ids are positions in the
   * current page's list, so a command naming another page is refused. Answers the new view.
   */
  private editWords(args: CommandArgs, change: (words: PageWord[]) => PageWord[]): DocumentView {
    const doc = this.requireActive();
    const page = doc.view.page;
    if (args.page !== null && args.page !== undefined && args.page !== page) throw 'Слова с другой страницы: обновите страницу';
    const words = change(this.render(doc, page).words);
    doc.file.words = { ...doc.file.words, [page]: words };
    return this.updateActive((v) => ({
      ...v,
      words,
      revision: v.revision + 1,
      edits: v.edits + 1,
      modified: true,
      canUndo: true,
    }));
  }

  private comparisonOf(id: number): CompareStatus {
    const status = this.comparisons.get(id);
    if (!status) throw 'Такого сравнения нет';
    return status;
  }

  private sideOf(source: SourceDto): CompareSideInfo {
    const side = { closed: false, ocrDone: 0, ocrTotal: 0, ocrFailed: 0 };
    if (source.kind === 'document') {
      // A tab, or a document held for an earlier comparison, as the program allows.
      const held = this.held.find((d) => d.view.id === source.id);
      const { view } = held ?? this.docs[this.indexOf(source.id)];
      const { path, fileName: name, id: docId, pageCount } = view;
      return { name, path, docId, pages: true, format: 'pdf', pageCount, ...side };
    }
    const name = fileNameOf(source.path);
    const format = SIDE_FORMATS[name.slice(name.lastIndexOf('.') + 1).toLowerCase()] ?? 'text';
    const file = this.files.get(source.path);
    if (!file) throw `Не удалось прочитать файл: нет такого файла: ${source.path}`;
    if (format === 'docx' || format === 'xlsx' || format === 'text') {
      return { name, path: source.path, docId: null, pages: false, format, pageCount: 0, ...side };
    }
    const view = makeDocumentView({ id: this.nextDocId++, path: source.path, pageCount: file.pageCount });
    this.held.push({ view, file });
    return { name, path: source.path, docId: view.id, pages: true, format, pageCount: file.pageCount, ...side };
  }

  private startComparison(a: SourceDto, b: SourceDto): CompareStatus {
    const scenario = this.comparison;
    if (!scenario) throw 'Command compare_start not found';
    if (JSON.stringify(a) === JSON.stringify(b)) throw 'Это один и тот же файл';
    const id = this.nextCompareId++;
    const status: CompareStatus = {
      id,
      a: this.sideOf(a),
      b: this.sideOf(b),
      stage: { stage: 'opening' },
      summary: null,
      emptyA: scenario.emptyA ?? false,
      emptyB: scenario.emptyB ?? false,
    };
    this.comparisons.set(id, status);
    if (scenario.doneAfterMs !== undefined) setTimeout(() => this.finishComparison(id), scenario.doneAfterMs);
    return status;
  }

  /** Makes a comparison done and sends its progress event, as the comparison worker does. */
  finishComparison(id: number): void {
    const status = this.comparisons.get(id);
    if (!status) return;
    const done: CompareStatus = { ...status, stage: { stage: 'done' }, summary: this.comparison?.result.summary ?? makeStats() };
    this.comparisons.set(id, done);
    this.emit('compare-progress', done);
  }

  /** Changes the active document's view, as a command of the program would. */
  updateActive(change: (view: DocumentView) => DocumentView): DocumentView {
    const doc = this.requireActive();
    doc.view = change(doc.view);
    return doc.view;
  }
}
