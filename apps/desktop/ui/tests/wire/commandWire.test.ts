import { describe, expect, it } from 'vitest';
import { ERROR_TEXTS } from '../../src/commands/errorKinds';
import { commands, directCommands } from '../../src/commands/table';
import {
  argumentTypeDisagreements,
  builtDescription,
  errorKindDisagreements,
  recordDisagreements,
  recordInterfaces,
  tableDisagreements,
  type NamedWire,
  type ProtocolDescription,
} from './protocol';

// The description is the program's own (`velkora-cmd --describe`), made by the build; ctest
// names it in VELKORA_COMMAND_WIRE. Run alone, without a build, there is nothing to compare.
const built = builtDescription();

const members: NamedWire[] = Object.entries(commands);
const calls: NamedWire[] = [...members, ...directCommands.map((d): NamedWire => [d.command, d])];

/** A copy of `description` changed by `change`. */
function altered(description: ProtocolDescription, change: (d: ProtocolDescription) => void) {
  const copy = structuredClone(description);
  change(copy);
  return copy;
}

function command(description: ProtocolDescription, name: string) {
  const found = description.commands.find((c) => c.name === name);
  if (!found) throw new Error(`${name} is not in the description`);
  return found;
}

describe.skipIf(!built)('the interface against the program’s command table', () => {
  const program = built as ProtocolDescription;

  it('calls every program command once, with its argument keys in reading order', () => {
    expect(tableDisagreements(program, calls)).toEqual([]);
  });

  it('sends for each argument a type the program reads', () => {
    expect(argumentTypeDisagreements(program, members)).toEqual([]);
  });

  it('declares every key of the records the program writes', () => {
    expect(recordDisagreements(program, recordInterfaces())).toEqual([]);
  });

  it('fails when the program loses a command or renames an argument', () => {
    const removed = altered(program, (d) => {
      d.commands = d.commands.filter((c) => c.name !== 'search');
    });
    expect(tableDisagreements(removed, calls)).toEqual(['search (search): no such program command']);

    const renamed = altered(program, (d) => {
      command(d, 'open_document').args[1].key = 'secret';
    });
    expect(tableDisagreements(renamed, calls)).toEqual([
      'open_document (openDocument): keys [path,password], the program reads [path,secret]',
    ]);

    const added = altered(program, (d) => {
      d.commands.push({ name: 'page_rotate_all', kind: 'async', state: true, args: [] });
    });
    expect(tableDisagreements(added, calls)).toEqual(['page_rotate_all: not called by the interface']);
  });

  it('fails when an argument’s type changes under the interface', () => {
    const changed = altered(program, (d) => {
      command(d, 'go_to_page').args[0].type = 'string';
      command(d, 'open_document').args[1].type = 'string';
      command(d, 'delete_pages').args[0].type = 'stringArray';
    });
    expect(argumentTypeDisagreements(changed, members).sort()).toEqual([
      'deletePages pages: stringArray',
      'goToPage page: string',
      'openDocument password: string',
    ]);
  });

  it('fails when a record gains a key the interface does not declare', () => {
    const changed = altered(program, (d) => {
      d.records.DocumentView = [...d.records.DocumentView, 'thumbnail'];
      d.records.PageWord = d.records.PageWord.filter((k) => k !== 'angle');
    });
    expect(recordDisagreements(changed, recordInterfaces())).toEqual([
      'DocumentView: lacks thumbnail',
      'PageWord: expects angle, which the program never writes',
    ]);
  });

  it('expects of each error kind it tells apart the program’s own text', () => {
    expect(errorKindDisagreements(program, ERROR_TEXTS)).toEqual([]);
  });

  it('fails when a kind’s text changes or its code goes without the interface following', () => {
    const changed = altered(program, (d) => {
      const wrong = d.errors.find((e) => e.code === 'wrong_password');
      if (wrong) wrong.text = 'Неверный пароль';
      d.errors = d.errors.filter((e) => e.code !== 'password_required');
    });
    expect(errorKindDisagreements(changed, ERROR_TEXTS)).toEqual([
      'password_required: no such error kind',
      'wrong_password: the interface expects "WRONG_PASSWORD", the program answers "Неверный пароль"',
    ]);
  });
});
