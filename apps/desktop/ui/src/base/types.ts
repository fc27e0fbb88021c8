/** State records of the root that several parts of the page read. */

/**
 * What the password dialog asks for: a password to open a file, one to set on the active
 * document, or the owner password that a file with restricted permissions needs before its
 * password is changed (`password`, the new one) or removed.
 */
export type PasswordRequest =
  | { kind: 'open'; path: string; fileName: string; error?: string }
  | { kind: 'set'; fileName: string }
  | { kind: 'owner'; fileName: string; password: string | null; error?: string };

export type SidebarMode = 'pages' | 'search';

export type SettingsSection = 'appearance' | 'panels' | 'assistant' | 'about';
