import { describe, expect, it } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { commands } from './table';

// Which commands exist and which keys they read is checked against the program's own table in
// tests/wire.
describe('commands', () => {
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
