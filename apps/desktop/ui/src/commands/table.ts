import { callCommand } from './call';
import type {
  ApplyEditsResult,
  BuildInfo,
  ChatSummary,
  ChatView,
  CompareDocument,
  CompareOptions,
  CompareResult,
  CompareStatus,
  DocumentTab,
  DocumentView,
  FontFace,
  MergeSource,
  PageRender,
  PageSize,
  PageWord,
  PlatformModels,
  Profile,
  ProfileTestResult,
  RedactArea,
  ReportFormat,
  ScanDevice,
  ScanDeviceList,
  ScanParams,
  ScanRunResult,
  ScopeRef,
  SearchResult,
  Settings,
  SettingsView,
  SignInStart,
  SourceDto,
  SplitRule,
  TextStyle,
} from './records';

/** The command a member calls and the keys of its arguments object, in writing order. */
export interface CommandWire {
  readonly command: string;
  readonly keys: readonly string[];
}

export type CommandMember<A extends unknown[], R> = ((...args: A) => Promise<R>) & CommandWire;

/**
 * A member that calls `command` through `callCommand` with its arguments under `keys`, in
 * order. An argument left out is sent as null (the program reads a missing key and null alike
 * for the arguments that may be none).
 */
function member<A extends unknown[], R>(command: string, ...keys: string[]): CommandMember<A, R> {
  const call = (...values: A) => {
    const args: Record<string, unknown> = {};
    keys.forEach((key, i) => {
      args[key] = values[i] === undefined ? null : values[i];
    });
    return callCommand<R>(command, args);
  };
  return Object.assign(call, { command, keys });
}

/** One operation per program command that the interface calls, with its argument keys. */
export const commands = {
  // the program's shell
  launchPath: member<[], string | null>('launch_path'),
  launchCompare: member<[], [string, string] | null>('launch_compare'),
  launchProbe: member<[], boolean>('launch_probe'),
  launchAfterCrash: member<[], boolean>('launch_after_crash'),
  launchSelftest: member<[], string | null>('launch_selftest'),
  appVersion: member<[], string>('app_version'),
  buildInfo: member<[], BuildInfo>('build_info'),
  thirdPartyNotices: member<[], string>('third_party_notices'),
  openUrl: member<[url: string], null>('open_url', 'url'),
  uiNote: member<[text: string], null>('ui_note', 'text'),
  setTheme: member<[theme: string], null>('set_theme', 'theme'),

  // documents and rendering
  openDocument: member<[path: string, password?: string | null], DocumentView>(
    'open_document', 'path', 'password'),
  protect: member<[password: string, ownerPassword?: string | null], DocumentView>(
    'protect_document', 'password', 'ownerPassword'),
  unprotect: member<[ownerPassword?: string | null], DocumentView>('unprotect_document', 'ownerPassword'),
  goToPage: member<[page: number], DocumentView>('go_to_page', 'page'),
  refresh: member<[], DocumentView>('refresh'),
  tabs: member<[], DocumentTab[]>('document_tabs'),
  activate: member<[id: number], DocumentView>('activate_document', 'id'),
  close: member<[id: number], DocumentView | null>('close_document', 'id'),
  thumbnail: member<[page: number], string>('page_thumbnail', 'page'),
  pageRender: member<[page: number], PageRender>('page_render', 'page'),
  pageSizes: member<[], PageSize[]>('page_sizes'),
  setPage: member<[page: number], null>('set_page', 'page'),
  pageText: member<[page: number], PageWord[]>('page_text', 'page'),
  save: member<[replace?: boolean | null], DocumentView>('save', 'replace'),
  search: member<[query: string], SearchResult>('search', 'query'),
  saveAs: member<[path: string, replace?: boolean | null], DocumentView>('save_as', 'path', 'replace'),
  pageRenderOf: member<[id: number, page: number], PageRender>('page_render_of', 'id', 'page'),
  pageSizesOf: member<[id: number], PageSize[]>('page_sizes_of', 'id'),
  pageTextOf: member<[id: number, page: number], PageWord[]>('page_text_of', 'id', 'page'),

  // page operations and export
  rotatePage: member<[page: number, delta: number], DocumentView>('rotate_page', 'page', 'delta'),
  reorderPages: member<[order: number[]], DocumentView>('reorder_pages', 'order'),
  redactAreas: member<[page: number, areas: RedactArea[]], DocumentView>(
    'redact_areas', 'page', 'areas'),
  deletePages: member<[pages: number[]], DocumentView>('delete_pages', 'pages'),
  insertBlankPage: member<[after: number | null], DocumentView>('insert_blank_page', 'after'),
  insertFiles: member<[paths: string[], at: number], DocumentView>('insert_files', 'paths', 'at'),
  extractPages: member<[pages: number[], path: string], string>('extract_pages', 'pages', 'path'),
  splitDocument: member<[rule: SplitRule, dir: string, base: string], string[]>(
    'split_document', 'rule', 'dir', 'base'),
  mergeFiles: member<[sources: MergeSource[], name: string], DocumentView>(
    'merge_files', 'sources', 'name'),
  exportMarkdown: member<[path: string], string>('export_markdown', 'path'),

  // word editing
  fontCatalog: member<[], FontFace[]>('font_catalog'),
  // Word ids are positions in a page's word list: `page` names the page they were read from,
  // and the program refuses them when that page is no longer its current one.
  replaceWord: member<
    [wordId: number, text: string, face: string | null, style?: TextStyle | null, page?: number | null],
    DocumentView
  >('replace_word', 'wordId', 'text', 'face', 'style', 'page'),
  deleteWords: member<[wordIds: number[], page?: number | null], DocumentView>('delete_words', 'wordIds', 'page'),
  undo: member<[], DocumentView>('undo'),

  // recognition and enhancement
  enhance: member<[], DocumentView>('enhance_document'),
  restore: member<[], DocumentView>('restore_original'),

  // comparison
  compareStart: member<[a: SourceDto, b: SourceDto, options: CompareOptions], CompareStatus>(
    'compare_start', 'a', 'b', 'options'),
  compareStatus: member<[id: number], CompareStatus>('compare_status', 'id'),
  compareResult: member<[id: number], CompareResult>('compare_result', 'id'),
  compareText: member<[id: number, side: 'a' | 'b'], CompareDocument>('compare_text', 'id', 'side'),
  compareCancel: member<[id: number], null>('compare_cancel', 'id'),
  compareClose: member<[id: number], null>('compare_close', 'id'),
  compareExport: member<[id: number, path: string, format: ReportFormat], string>(
    'compare_export', 'id', 'path', 'format'),

  // assistant
  aiSettingsGet: member<[], SettingsView>('ai_settings_get'),
  aiSettingsSet: member<[settings: Settings, keys: Record<string, string>], SettingsView>(
    'ai_settings_set', 'settings', 'keys'),
  aiProfileTest: member<[profile: Profile, key: string | null], ProfileTestResult>(
    'ai_profile_test', 'profile', 'key'),
  aiModels: member<[profile: Profile, key: string | null], string[]>('ai_models', 'profile', 'key'),
  aiChatOpen: member<[scope: ScopeRef], ChatView>('ai_chat_open', 'scope'),
  aiChatNew: member<[scope: ScopeRef], ChatView>('ai_chat_new', 'scope'),
  aiChatList: member<[], ChatSummary[]>('ai_chat_list'),
  aiChatLoad: member<[id: string], ChatView>('ai_chat_load', 'id'),
  aiChatDelete: member<[id: string], null>('ai_chat_delete', 'id'),
  aiConsent: member<[profile: string], null>('ai_consent', 'profile'),
  aiPlatformBalance: member<[profile: string], string | null>('ai_platform_balance', 'profile'),
  aiPlatformModels: member<[profile: string], PlatformModels>('ai_platform_models', 'profile'),
  aiPlatformModelSet: member<[profile: string, model: string | null], SettingsView>(
    'ai_platform_model_set', 'profile', 'model'),
  aiSend: member<[scope: ScopeRef, chat: string, text: string, profile: string | null], ChatView>(
    'ai_send', 'scope', 'chat', 'text', 'profile'),
  aiStop: member<[chat: string], null>('ai_stop', 'chat'),
  aiReject: member<[chat: string, proposal: string], ChatView | null>(
    'ai_reject', 'chat', 'proposal'),
  aiMarkApplied: member<[chat: string, proposal: string, applied: number], ChatView | null>(
    'ai_mark_applied', 'chat', 'proposal', 'applied'),
  aiApplyEdits: member<
    [doc: number, chat: string, proposal: string, selected: number[]],
    ApplyEditsResult
  >('ai_apply_edits', 'doc', 'chat', 'proposal', 'selected'),

  // the platform account
  accountSignInStart: member<[], SignInStart>('account_sign_in_start'),
  accountSignInOpen: member<[], null>('account_sign_in_open'),
  accountSignInCancel: member<[], null>('account_sign_in_cancel'),
  accountSignOut: member<[], null>('account_sign_out'),

  // scanning and printing
  print: member<[], null>('print_document'),
  scanAppend: member<[paths: string[]], DocumentView>('scan_append', 'paths'),
  scanDevices: member<[], ScanDeviceList>('scan_devices'),
  scanRun: member<[params: ScanParams, dir: string | null], ScanRunResult>(
    'scan_run', 'params', 'dir'),
  scanAddAddress: member<[address: string], ScanDevice>('scan_add_address', 'address'),
  scanWia: member<[], string[]>('scan_wia'),
  scanOpen: member<[paths: string[], name: string], DocumentView>('scan_open', 'paths', 'name'),
  scanDiscard: member<[paths: string[]], null>('scan_discard', 'paths'),
} as const;

/**
 * Commands that other parts of the interface call through `callCommand` directly, with their
 * argument keys: the self-test, updates and the restore list.
 */
export const directCommands: readonly CommandWire[] = [
  { command: 'selftest_env', keys: [] },
  { command: 'selftest_rss', keys: [] },
  { command: 'selftest_snapshot', keys: ['name'] },
  { command: 'selftest_file_size', keys: ['path'] },
  { command: 'selftest_print_file', keys: ['path'] },
  { command: 'selftest_finish', keys: ['report', 'ok'] },
  { command: 'update_disabled', keys: [] },
  { command: 'update_check_linux', keys: [] },
  { command: 'update_install_linux', keys: ['info'] },
  { command: 'app_restart', keys: [] },
  { command: 'unsaved_documents', keys: [] },
  { command: 'open_document_paths', keys: [] },
  { command: 'restore_paths_save', keys: ['paths'] },
  { command: 'restore_paths_take', keys: [] },
];
