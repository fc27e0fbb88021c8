/** State records of the root that several parts of the page read. */

/** What the password dialog asks for: a password to open a file, or one to set on the active document. */
export type PasswordRequest =
  | { kind: 'open'; path: string; fileName: string; error?: string }
  | { kind: 'set'; fileName: string };

export type SidebarMode = 'pages' | 'search';

export type SettingsSection = 'appearance' | 'panels' | 'assistant' | 'about';
