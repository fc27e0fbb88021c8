/**
 * The program's protocol as `velkora-cmd --describe` prints it, and the ways the interface can
 * disagree with it: which commands it calls with which keys, which types it sends for each
 * argument, which keys its records expect and which texts it expects of the error kinds it tells
 * apart.
 */
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import type { CommandWire } from '../../src/commands/table';

export interface ArgDescription {
  key: string;
  type: string;
}

export interface CommandDescription {
  name: string;
  kind: 'sync' | 'async' | 'blocking';
  state: boolean;
  args: ArgDescription[];
}

export interface ErrorKindDescription {
  kind: string;
  code: string;
  /** The text the program answers, with "{}" for each value. */
  text: string;
}

export interface ProtocolDescription {
  commands: CommandDescription[];
  /** Record name to the keys the program writes, in wire order. */
  records: Record<string, string[]>;
  errors: ErrorKindDescription[];
}

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/** The description made at build time, or null when no build named one (a run outside ctest). */
export function builtDescription(): ProtocolDescription | null {
  const path = process.env.VELKORA_COMMAND_WIRE;
  return path ? (JSON.parse(readFileSync(path, 'utf8')) as ProtocolDescription) : null;
}

/** A member of the interface's table, by the name the interface gives it. */
export type NamedWire = [member: string, wire: CommandWire];

/**
 * Where the interface's commands and the program's table differ: a command the program lacks,
 * argument keys that differ in name or order, a command called twice, a program command that
 * nothing calls.
 */
export function tableDisagreements(
  description: ProtocolDescription,
  calls: readonly NamedWire[],
): string[] {
  const program = new Map(description.commands.map((c) => [c.name, c.args.map((a) => a.key)]));
  const problems: string[] = [];
  const seen = new Set<string>();
  for (const [member, wire] of calls) {
    if (seen.has(wire.command)) problems.push(`${wire.command}: called by two members`);
    seen.add(wire.command);
    const keys = program.get(wire.command);
    if (!keys) {
      problems.push(`${wire.command} (${member}): no such program command`);
    } else if (keys.join(',') !== wire.keys.join(',')) {
      problems.push(`${wire.command} (${member}): keys [${wire.keys}], the program reads [${keys}]`);
    }
  }
  for (const name of program.keys()) {
    if (!seen.has(name)) problems.push(`${name}: not called by the interface`);
  }
  return problems;
}

/** The type the interface may send for each argument type the program reads. */
const acceptedTypes: Record<string, string> = {
  integer: 'number',
  signedInteger: 'number',
  boolean: 'boolean',
  string: 'string',
  optionalString: 'string | null | undefined',
  optionalInteger: 'number | null | undefined',
  optionalBoolean: 'boolean | null | undefined',
  integerArray: 'readonly number[]',
  stringArray: 'readonly string[]',
  object: 'object',
  areas: 'readonly (readonly [number, number, number, number])[]',
  updateInfo: 'object',
  profile: 'object',
  settings: 'object',
  stringMap: 'object',
  record: 'object',
  recordArray: 'readonly object[]',
  optionalStyle: 'object | null | undefined',
  scanParams: 'object',
};

/**
 * Arguments whose type in a member's signature is not one the program reads under that key, as
 * "member key: type": the TypeScript compiler checks one assertion per argument against the
 * interface's own sources.
 */
export function argumentTypeDisagreements(
  description: ProtocolDescription,
  members: readonly NamedWire[],
): string[] {
  const lines = [
    "import { commands } from './table';",
    'type Params<M> = M extends (...args: infer A) => unknown ? A : never;',
    'type Sends<P, B> = [P] extends [B] ? true : false;',
  ];
  const labels = new Map<number, string>();
  const problems: string[] = [];
  const byName = new Map(description.commands.map((c) => [c.name, c]));
  members.forEach(([member, { command }]) => {
    byName.get(command)?.args.forEach((arg, i) => {
      const accepted = acceptedTypes[arg.type];
      const label = `${member} ${arg.key}: ${arg.type}`;
      if (!accepted) {
        problems.push(`${label} is a type the interface does not know`);
        return;
      }
      labels.set(lines.length, label);
      lines.push(
        `export const check${lines.length}: Sends<Params<typeof commands.${member}>[${i}], ${accepted}> = true;`,
      );
    });
  });
  for (const line of compileErrorLines(lines.join('\n'))) {
    problems.push(labels.get(line) ?? `line ${line + 1} of the generated check`);
  }
  return problems;
}

/** Zero-based lines of `source` (placed beside the command table) that fail to type-check. */
function compileErrorLines(source: string): number[] {
  const configPath = join(uiRoot, 'tsconfig.json');
  const config = ts.readConfigFile(configPath, (p) => ts.sys.readFile(p));
  const options = ts.parseJsonConfigFileContent(config.config, ts.sys, uiRoot).options;
  const checkPath = join(uiRoot, 'src', 'commands', 'wire-check.generated.ts');
  const host = ts.createCompilerHost(options);
  const readFile = host.readFile.bind(host);
  const getSourceFile = host.getSourceFile.bind(host);
  host.readFile = (p) => (p === checkPath ? source : readFile(p));
  host.fileExists = (p) => p === checkPath || ts.sys.fileExists(p);
  host.getSourceFile = (p, language, ...rest) =>
    p === checkPath ? ts.createSourceFile(p, source, language) : getSourceFile(p, language, ...rest);
  const program = ts.createProgram([checkPath], { ...options, types: [] }, host);
  const file = program.getSourceFile(checkPath);
  if (!file) throw new Error('the generated check was not read');
  const diagnostics = [...program.getSyntacticDiagnostics(file), ...program.getSemanticDiagnostics(file)];
  return [...new Set(diagnostics.map((d) => file.getLineAndCharacterOfPosition(d.start ?? 0).line))];
}

/** The property names of each exported interface of the interface's record files. */
export function recordInterfaces(): Map<string, string[]> {
  const folder = join(uiRoot, 'src', 'commands', 'records');
  const out = new Map<string, string[]>();
  for (const name of ts.sys.readDirectory(folder, ['.ts'])) {
    const file = ts.createSourceFile(name, readFileSync(name, 'utf8'), ts.ScriptTarget.ES2022);
    for (const statement of file.statements) {
      if (!ts.isInterfaceDeclaration(statement)) continue;
      const keys = statement.members
        .filter(ts.isPropertySignature)
        .map((m) => m.name.getText(file).replace(/^['"]|['"]$/g, ''));
      out.set(statement.name.text, keys);
    }
  }
  return out;
}

/**
 * Records whose interface misses a key the program writes or expects one it never writes.
 */
export function recordDisagreements(
  description: ProtocolDescription,
  interfaces: ReadonlyMap<string, readonly string[]>,
): string[] {
  const problems: string[] = [];
  for (const [record, keys] of Object.entries(description.records)) {
    const declared = interfaces.get(record);
    if (!declared) {
      problems.push(`${record}: no interface of that name`);
      continue;
    }
    const missing = keys.filter((k) => !declared.includes(k));
    const extra = declared.filter((k) => !keys.includes(k));
    if (missing.length) problems.push(`${record}: lacks ${missing.join(', ')}`);
    if (extra.length) problems.push(`${record}: expects ${extra.join(', ')}, which the program never writes`);
  }
  return problems;
}

/** Where the interface's table of error texts differs from the program's kinds, by code. */
export function errorKindDisagreements(description: ProtocolDescription, texts: Record<string, string>): string[] {
  const program = new Map(description.errors.map((e) => [e.code, e.text]));
  const problems: string[] = [];
  for (const [code, text] of Object.entries(texts)) {
    const answered = program.get(code);
    if (answered === undefined) problems.push(`${code}: no such error kind`);
    else if (answered !== text) problems.push(`${code}: the interface expects "${text}", the program answers "${answered}"`);
  }
  return problems;
}
