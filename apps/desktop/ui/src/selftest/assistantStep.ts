/** The self-test's assistant step: one question to the training server through the assistant panel. */
import { commands, listenEvent, sleep, type AiEvent, type Profile, type Settings } from '../commands';
import { presetProfile } from '../base/profilePreset';
import type { SelftestRun } from './context';
import { openInput } from './inputs';
import { textOf } from './settings';
import { runStep, skip, snapshot } from './steps';

const PROFILE_ID = 'samoproverka';
/** The key the training server takes; it opens nothing else. */
export const TRAINING_SERVER_KEY = 'samoproverka-uchebnyj-klyuch';
const QUESTION = 'Какой срок поставки в договоре?';
const ANSWER_LIMIT_MS = 120_000;

/** The profile of the training server. */
export function testProfile(baseUrl: string): Profile {
  const profile = presetProfile({ name: 'Самопроверка', baseUrl, contextWindow: 32000 }, PROFILE_ID);
  return { ...profile, model: 'uchebnaya', tools: 'on', stream: false };
}

/** The settings with the test profile in place of any earlier one of its id, and made the main one. */
export function withTestProfile(settings: Settings, baseUrl: string): Settings {
  return {
    ...settings,
    profiles: [...settings.profiles.filter((p) => p.id !== PROFILE_ID), testProfile(baseUrl)],
    active: PROFILE_ID,
  };
}

type TurnEnd = Extract<AiEvent, { type: 'done' | 'error' }>;

/** The first "done" or "error" of the chat, or null when none came within the limit. */
function turnEnd(chat: string, limitMs: number): { ended: Promise<TurnEnd | null>; stop: () => void } {
  let stop = () => undefined as void;
  const ended = new Promise<TurnEnd | null>((resolve) => {
    const timer = setTimeout(() => resolve(null), limitMs);
    const unlisten = listenEvent('ai-event', (event) => {
      if (event.chat === chat && (event.type === 'done' || event.type === 'error')) resolve(event);
    });
    stop = () => {
      clearTimeout(timer);
      unlisten();
    };
  });
  return { ended, stop };
}

/** What the answer of the turn shows: tool calls and a place in the document it points to. */
export function answerDetail(end: TurnEnd | null): string {
  if (!end) throw 'нет ответа за 120 с';
  if (end.type === 'error') throw end.text;
  const { items } = end.dto;
  const tools = items.filter((item) => item.kind === 'tool').length;
  const answer = [...items].reverse().find((item) => item.kind === 'assistant');
  if (answer?.kind !== 'assistant') throw 'в чате нет ответа';
  if (tools === 0) throw 'ассистент не вызвал инструмент';
  const places = Object.keys(answer.loci).length;
  if (places === 0) throw 'в ответе нет ссылки на место в документе';
  return `инструментов ${tools}, ссылок на места ${places}`;
}

export async function assistantStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'ИИ-ассистент', async () => {
    const server = textOf(run.settings.ai) ?? skip('нет учебного сервера');
    await openInput(run, 'cifrovoj.pdf');
    const original = (await commands.aiSettingsGet()).settings;
    let chat: string | null = null;
    try {
      const stored = await commands.aiSettingsSet(withTestProfile(original, server), { [PROFILE_ID]: TRAINING_SERVER_KEY });
      await commands.aiConsent(PROFILE_ID);
      run.handle().focusAssistant();
      const prepared = await run.handle().aiPrepare(stored, PROFILE_ID);
      if (!prepared) throw 'чат не открылся';
      chat = prepared.id;
      await sleep(500);
      const turn = turnEnd(chat, ANSWER_LIMIT_MS);
      try {
        await run.handle().aiSend(QUESTION);
        const end = await turn.ended;
        await sleep(500);
        await snapshot('04-assistent');
        return answerDetail(end);
      } finally {
        turn.stop();
      }
    } finally {
      await commands.aiSettingsSet(original, {}).catch(() => undefined);
      if (chat !== null) await commands.aiChatDelete(chat).catch(() => undefined);
    }
  });
}
