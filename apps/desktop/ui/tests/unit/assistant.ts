/**
 * The root with the mock's assistant and one open document, for the tests of the assistant
 * panel and its flows.
 */
import { act, fireEvent, screen } from '@testing-library/react';
import { MockAssistant, type MockAssistantOptions } from '../mock/assistant';
import type { MockFile } from '../mock/backend';
import { settle, startRoot } from './root';

export const DOC_PATH = '/d/договор.pdf';

export async function startAssistant(options: MockAssistantOptions = {}, file: MockFile = { pageCount: 3 }) {
  let assistant: MockAssistant | null = null;
  const root = await startRoot({ [DOC_PATH]: file }, { setup: (backend) => (assistant = new MockAssistant(backend, options)) });
  await root.open(DOC_PATH);
  await root.menu('assistant');
  const ai = assistant!;
  return {
    root,
    ai,
    backend: root.backend,
    /** Types a text into the composer and presses Enter. */
    send: async (text: string) => {
      const field = composer();
      fireEvent.change(field, { target: { value: text } });
      fireEvent.keyDown(field, { key: 'Enter' });
      await settle();
    },
    /** Sends an "ai-event" of the open chat. */
    event: async (payload: Record<string, unknown> & { type: string }) => {
      act(() => ai.emit({ chat: ai.chat.id, ...payload }));
      await settle();
    },
  };
}

export const composer = () => screen.getByRole('textbox', { name: 'Сообщение ассистенту' }) as HTMLTextAreaElement;
export const feed = () => document.querySelector('.ai-feed');
/** The bubbles and lines of the feed, each as its kind and text. */
export const feedLines = () =>
  [...(feed()?.querySelectorAll(':scope > .ai-msg, :scope > .ai-tool, :scope > .ai-card') ?? [])].map(
    (el) => `${el.className}: ${el.textContent}`,
  );
export const profileName = () => document.querySelector('.ai-profile-name')?.textContent;
export const menuItems = () => screen.queryAllByRole('menuitem').map((m) => m.textContent);
