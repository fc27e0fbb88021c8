import { describe, expect, it } from 'vitest';
import type { AiEvent, ChatView } from '../commands';
import { assistantReducer, assistantStore, isAssistantBusy, type AssistantState } from './assistant';
import { makeProposal } from '../../tests/mock/assistant';
import { freshTurn, type LiveTurn } from './liveTurn';

const chat = (fields: Partial<ChatView> = {}): ChatView => ({
  id: 'c1',
  docKey: '/d/a.pdf',
  docName: 'a.pdf',
  title: '',
  items: [{ kind: 'user', text: 'вопрос' }],
  running: true,
  ...fields,
});

const state = (live: LiveTurn | null, fields: Partial<AssistantState> = {}): AssistantState => ({
  ...assistantStore.create().getState(),
  chat: chat(),
  live,
  ...fields,
});

const streaming: LiveTurn = { ...freshTurn('c1', 'Сначала'), tools: [{ id: 't1', name: 'search' }] };
const done = chat({ running: false, items: [...chat().items, { kind: 'assistant', text: 'Ответ', loci: {}, model: 'm' }] });
const proposal = makeProposal([{ old: 'а', new: 'б' }]);

describe('the live turn of the event stream', () => {
  it.each<[string, LiveTurn | null, AiEvent, LiveTurn | null]>([
    ['an early delta makes the live turn', null, { type: 'delta', chat: 'c1', text: 'При' }, freshTurn('c1', 'При')],
    ['a delta adds to the text', streaming, { type: 'delta', chat: 'c1', text: ' потом' }, { ...streaming, text: 'Сначала потом' }],
    ['a tool empties the text', streaming, { type: 'tool', chat: 'c1', id: 't2', name: 'read_pages' },
      { ...streaming, text: '', tools: [...streaming.tools, { id: 't2', name: 'read_pages' }] }],
    ['a finished tool gets its summary', streaming, { type: 'toolDone', chat: 'c1', id: 't1', summary: 'Нашёл 2' },
      { ...streaming, tools: [{ id: 't1', name: 'search', summary: 'Нашёл 2' }] }],
    ['a proposal is shown live', streaming, { type: 'proposal', chat: 'c1', proposal }, { ...streaming, proposals: [proposal] }],
    ['a note is shown live', streaming, { type: 'note', chat: 'c1', text: 'стр. 4 ещё распознаётся' },
      { ...streaming, notes: ['стр. 4 ещё распознаётся'] }],
  ])('%s', (_, before, event, after) => {
    expect(assistantReducer(state(before), { type: 'eventReceived', event }).live).toEqual(after);
  });

  it.each<[string, LiveTurn | null, AiEvent]>([
    ['an unknown tool id', streaming, { type: 'toolDone', chat: 'c1', id: 'zz', summary: 'x' }],
    ['another chat', streaming, { type: 'delta', chat: 'c2', text: 'чужое' }],
    ['another chat that ends', streaming, { type: 'done', chat: 'c2', dto: chat({ id: 'c2' }) }],
    ['a tool before the send answered', null, { type: 'tool', chat: 'c1', id: 't1', name: 'search' }],
    ['a proposal before the send answered', null, { type: 'proposal', chat: 'c1', proposal }],
    ['a note before the send answered', null, { type: 'note', chat: 'c1', text: 'x' }],
  ])('%s changes nothing', (_, before, event) => {
    const start = state(before);
    expect(assistantReducer(start, { type: 'eventReceived', event })).toBe(start);
  });

  it('ends with "done" or "error": the chat becomes the one the event brings', () => {
    for (const type of ['done', 'error'] as const) {
      const event: AiEvent = type === 'done' ? { type, chat: 'c1', dto: done } : { type, chat: 'c1', text: 'сбой', dto: done };
      const after = assistantReducer(state(streaming), { type: 'eventReceived', event });
      expect([after.chat, after.live, after.turnsEnded, isAssistantBusy(after)]).toEqual([done, null, 1, false]);
    }
  });

  it('ignores every event while no chat is open', () => {
    const start = state(null, { chat: null });
    expect(assistantReducer(start, { type: 'eventReceived', event: { type: 'delta', chat: 'c1', text: 'x' } })).toBe(start);
  });
});

describe('the answer of a send', () => {
  const sent = (s: AssistantState, answer: ChatView, endedBefore = 0) =>
    assistantReducer(s, { type: 'sent', chat: answer, sentTo: 'c1', endedBefore });

  it('starts the live turn, or keeps the one an early delta began', () => {
    expect(sent(state(null), chat()).live).toEqual(freshTurn('c1'));
    const early = freshTurn('c1', 'Уже');
    expect(sent(state(early), chat()).live).toBe(early);
  });

  it('makes no live turn when the turn ended first or nothing runs, so busy never sticks', () => {
    const ended = assistantReducer(state(null), { type: 'eventReceived', event: { type: 'done', chat: 'c1', dto: done } });
    const late = sent(ended, chat(), 0);
    expect([late.chat, late.live, isAssistantBusy(late)]).toEqual([done, null, false]);
    const idle = sent(state(null), chat({ running: false }));
    expect([idle.live, isAssistantBusy(idle)]).toEqual([null, false]);
  });

  it('is dropped when another chat was opened meanwhile', () => {
    const other = state(null, { chat: chat({ id: 'c9', running: false }) });
    expect(sent(other, chat())).toBe(other);
  });
});
