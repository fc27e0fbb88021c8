/** The context menu of the page area: the selection, the word under the pointer, the page. */
import type { PageWord } from '../commands';
import { FIELD_KEYS, keyText } from '../base/keys';
import type { PopoverEntry } from '../widgets/Popover';

export interface WordMenuContext {
  /** The page under the pointer, else the current page; null when none is known. */
  page: number | null;
  /** The word whose box was clicked, or null. */
  word: PageWord | null;
  /** The number of selected words. */
  selected: number;
  readOnly: boolean;
  /** Blacking out is offered. */
  canRedact: boolean;
}

export interface WordMenuActions {
  copySelection(): void;
  deleteSelection(): void;
  redactSelection(): void;
  findSelection(): void;
  edit(word: PageWord): void;
  copyWord(word: PageWord): void;
  findWord(word: PageWord): void;
  deleteWord(word: PageWord): void;
  redactWord(word: PageWord): void;
  rotate(degrees: 90 | -90): void;
  showThumbs(): void;
}

function selectionEntries({ readOnly, canRedact }: WordMenuContext, a: WordMenuActions): PopoverEntry[] {
  const entries: PopoverEntry[] = [{ id: 'copy', label: 'Копировать', key: FIELD_KEYS.copyWords, onSelect: a.copySelection }];
  if (readOnly) return entries;
  entries.push({ id: 'delete-sel', label: 'Удалить выделенное', key: FIELD_KEYS.deleteWords, onSelect: a.deleteSelection });
  if (canRedact) entries.push({ id: 'redact-sel', label: 'Затереть выделенное', onSelect: a.redactSelection });
  entries.push({ id: 'find', label: 'Найти выделенное', onSelect: a.findSelection });
  return entries;
}

function wordEntries(word: PageWord, { readOnly, canRedact }: WordMenuContext, a: WordMenuActions): PopoverEntry[] {
  const copy: PopoverEntry = { id: 'copy-word', label: 'Копировать слово', onSelect: () => a.copyWord(word) };
  if (readOnly) return [copy];
  const locked = !word.editable;
  const entries: PopoverEntry[] = [
    {
      id: 'edit',
      label: locked ? 'Слово нельзя править' : 'Править слово…',
      disabled: locked,
      onSelect: () => a.edit(word),
    },
    copy,
    { id: 'find-word', label: `Найти «${word.text}»`, onSelect: () => a.findWord(word) },
    { id: 'delete-word', label: 'Удалить слово', disabled: locked, onSelect: () => a.deleteWord(word) },
  ];
  if (canRedact) entries.push({ id: 'redact-word', label: 'Затереть слово', onSelect: () => a.redactWord(word) });
  return entries;
}

function pageEntries(precede: boolean, a: WordMenuActions): PopoverEntry[] {
  return [
    { id: 'rot-cw', label: 'Повернуть страницу по часовой', key: keyText('rotate-cw'), sepBefore: precede, onSelect: () => a.rotate(90) },
    { id: 'rot-ccw', label: 'Повернуть против часовой', key: keyText('rotate-ccw'), onSelect: () => a.rotate(-90) },
    { id: 'thumbs', label: 'Показать миниатюры', sepBefore: true, onSelect: a.showThumbs },
  ];
}

/** The entries of the menu; an empty list opens no menu. */
export function wordMenuEntries(context: WordMenuContext, actions: WordMenuActions): PopoverEntry[] {
  const entries =
    context.selected > 0
      ? selectionEntries(context, actions)
      : context.word
        ? wordEntries(context.word, context, actions)
        : [];
  if (context.page === null || context.readOnly) return entries;
  return [...entries, ...pageEntries(entries.length > 0, actions)];
}
