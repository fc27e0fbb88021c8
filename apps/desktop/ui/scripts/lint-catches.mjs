// node scripts/lint-catches.mjs: the lint step's folder zones run over real files of the
// interface, each with one import put at its top. An import the file's folder must not make
// fails the lint under its zone's rule, on that line; one it may make, and the file as it is,
// pass. Exits 1 naming every case that came out otherwise.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';

const RULE = 'import/no-restricted-paths';

// Each case: the file, the import put at its top, and the start of the zone's message it must
// fail with, or "pass".
const CASES = [
  ['src/commands/errors.ts', "import { keyText } from '../base/keys';", 'commands/ imports nothing'],
  ['src/base/keys.ts', "import type { Stores } from '../state';", 'base/ imports only'],
  ['src/base/names.ts', "import { documentFlows } from '../documents/documentFlows';", 'base/ imports only'],
  ['src/base/types.ts', "import type { ActionKind } from '../commands';", 'pass'],
  ['src/widgets/Popover.tsx', "import { viewStore } from '../state';", 'widgets/ imports only'],
  ['src/state/view.ts', "import type { PageGeometry } from '../pages/types';", 'state/ imports only'],
  ['src/state/comparisons.ts', "import { kindClass } from '../compare/changes';", 'state/ imports only'],
  ['src/state/layout.ts', "import { applyTheme } from '../styles/theme';", 'pass'],
  ['src/pages/PageView.tsx', "import { wordEditingFlows } from '../words/wordEditingFlows';", 'pages/ imports only'],
  ['src/pages/PageSlot.tsx', "import { viewStore } from '../state';", 'pages/ imports only'],
  ['src/redaction/redactionFlows.ts', "import { searchFlows } from '../search/searchFlows';", 'A feature imports only'],
  ['src/dialogs/UpdateDialog.tsx', "import { startSelftest } from '../selftest';", 'A feature imports only'],
  ['src/panels/Sidebar.tsx', "import type { PageActions } from '../documents/pageActionFlows';", 'A feature imports only'],
  ['src/compare/comparisonFlows.ts', "import { createApplication } from '../app/application';", 'A feature imports only'],
  ['src/words/wordEditingFlows.ts', "import { Icon } from '../widgets/Icon';", 'pass'],
  ['src/search/SearchPanel.tsx', "import { PageView } from '../pages/PageView';", 'pass'],
  ['src/app/application.ts', "import { SearchPanel } from '../search/SearchPanel';", 'pass'],
  ['src/main.tsx', "import { documentFlows } from './documents/documentFlows';", 'main.tsx imports only'],
];

const root = fileURLToPath(new URL('..', import.meta.url));
const eslint = new ESLint({ cwd: root });

/** The zone messages of the lint of `text` as the file at `path`. */
async function zoneMessages(path, text) {
  const [result] = await eslint.lintText(text, { filePath: `${root}/${path}` });
  return result.messages.filter((message) => message.ruleId === RULE || message.fatal);
}

const failures = [];
for (const [path, line, expected] of CASES) {
  const text = readFileSync(`${root}/${path}`, 'utf8');
  const asItIs = await zoneMessages(path, text);
  if (asItIs.length > 0) failures.push(`${path}: refused as it is: ${asItIs[0].message}`);
  const found = await zoneMessages(path, `${line}\n${text}`);
  const caught = found.filter((message) => message.line === 1 && message.message.includes(`zone. ${expected}`));
  if (expected === 'pass') {
    if (found.length > 0) failures.push(`${path} with «${line}»: refused: ${found[0].message}`);
  } else if (caught.length !== 1 || found.length !== 1) {
    const got = found.map((message) => `line ${message.line}: ${message.message}`).join('; ') || 'passed';
    failures.push(`${path} with «${line}»: expected «${expected}…», got ${got}`);
  }
}

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(`${CASES.length} cases`);
