import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import importPlugin from 'eslint-plugin-import';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const here = fileURLToPath(new URL('.', import.meta.url));

/**
 * What each folder of src/ may import besides itself. The shared folders come first, each
 * importing only those before it; app/ assembles the page and imports every folder; every other
 * folder is a feature, found on disk, so that a new feature folder is held to the rule at once.
 */
const SHARED = {
  commands: { imports: [], message: 'commands/ imports nothing else of the interface.' },
  base: { imports: ['commands'], message: 'base/ imports only commands/.' },
  widgets: { imports: ['base'], message: 'widgets/ imports only base/.' },
  styles: { imports: ['base', 'commands'], message: 'styles/ imports only base/ and commands/.' },
  state: { imports: ['base', 'commands', 'styles'], message: 'state/ imports only base/, commands/ and styles/.' },
  pages: { imports: ['base', 'commands', 'widgets'], message: 'pages/ imports only base/, commands/ and widgets/.' },
};
const FEATURE = {
  imports: Object.keys(SHARED),
  message:
    'A feature imports only base/, commands/, widgets/, styles/, state/ and pages/; what two features share ' +
    'goes into one of these, and app/ hands one feature what it needs of another.',
};
const ENTRY = { imports: ['app', 'styles'], message: 'main.tsx imports only app/ and styles/.' };

const folders = readdirSync(new URL('./src', import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
const zoneOf = (folder) => SHARED[folder] ?? FEATURE;
const forbidden = (target, allowed) =>
  folders.filter((folder) => folder !== target && !allowed.includes(folder)).map((folder) => `./src/${folder}`);

const importZones = [
  ...folders
    .filter((folder) => folder !== 'app')
    .map((folder) => ({
      target: `./src/${folder}`,
      from: forbidden(folder, zoneOf(folder).imports),
      message: zoneOf(folder).message,
    })),
  { target: './src/main.tsx', from: forbidden(null, ENTRY.imports), message: ENTRY.message },
];

export default tseslint.config(
  // Vite and Vitest write their configuration's compiled copy beside it while they run.
  { ignores: ['node_modules', '../dist', '*.timestamp-*.mjs'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: {
      ecmaVersion: 2022,
      globals: { ...globals.browser, ...globals.node },
    },
  },
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // Program commands fail with plain texts, which the interface passes on unchanged.
      '@typescript-eslint/only-throw-error': 'off',
      'no-throw-literal': 'off',
    },
  },
  {
    // The mock back end and the browser tests are never part of the product build.
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/**/*.test.{ts,tsx}'],
    plugins: { import: importPlugin },
    settings: { 'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js'] } } },
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ group: ['**/tests/**'], message: 'Test code never ships in the product.' }] },
      ],
      // The folders' layers; tests may reach any part, as they render the whole root.
      'import/no-restricted-paths': ['error', { basePath: here, zones: importZones }],
    },
  },
);
