import { describe, expect, it } from 'vitest';
import wire from '../../tests/fixtures/command-wire.json';
import { MockBackend } from '../../tests/mock/backend';
import { commands, directCommands } from './table';

/** The program's command table: every command with its argument keys in reading order. */
const programCommands = wire as Record<string, string[]>;

describe('commands', () => {
  const members = Object.entries(commands);

  it.each(members)('%s calls a program command with its argument keys', (_, member) => {
    expect(programCommands[member.command]).toEqual(member.keys);
  });

  it('together with the direct calls covers every program command once', () => {
    const called = [...members.map(([, m]) => m.command), ...directCommands.map((d) => d.command)];
    expect(new Set(called).size).toBe(called.length);
    expect([...called].sort()).toEqual(Object.keys(programCommands).sort());
    for (const direct of directCommands) expect(programCommands[direct.command]).toEqual(direct.keys);
  });

  it('writes the arguments in order and sends the optional ones as null', async () => {
    const backend = new MockBackend().install();
    backend.handle('replace_word', () => null);
    backend.handle('split_document', () => []);
    await commands.openDocument('/tmp/a.pdf').catch(() => undefined);
    await commands.replaceWord(4, 'новое', null);
    await commands.splitDocument({ kind: 'every', size: 2 }, '/tmp', 'часть');
    const [open] = backend.callsOf('open_document');
    expect(Object.entries(open)).toEqual([['path', '/tmp/a.pdf'], ['password', null]]);
    const [replace] = backend.callsOf('replace_word');
    expect(Object.entries(replace)).toEqual([['wordId', 4], ['text', 'новое'], ['face', null], ['style', null], ['page', null]]);
    const [split] = backend.callsOf('split_document');
    expect(Object.keys(split)).toEqual(['rule', 'dir', 'base']);
  });
});
