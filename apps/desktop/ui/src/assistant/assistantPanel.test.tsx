/** The assistant panel and the root's assistant flows against the mock back end. */
import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { makeProfile } from '../../tests/mock/assistant';
import type { MockBackend } from '../../tests/mock/backend';
import { composer, feedLines, menuItems, profileName, startAssistant } from '../../tests/unit/assistant';
import { dialogTitle, errorNotices, notices, settle, startRoot } from '../../tests/unit/root';
import { commands } from '../commands';
import { PLATFORM_SITE } from '../base/sites';

const button = (name: string) => screen.getByRole('button', { name });
const inDialog = () => within(screen.getByRole('dialog'));
const questions = (backend: MockBackend) => backend.dialogCalls.filter((d) => d.kind === 'confirm').map((d) => d.options);

describe('the assistant panel', () => {
  it('asks for a document first, then opens the chat of the document', async () => {
    const root = await startRoot({ '/d/a.pdf': { pageCount: 1 } });
    await root.menu('assistant');
    expect(document.querySelector('.ai-panel')?.textContent).toContain('Откройте документ — ассистент ответит');
    const { backend } = await startAssistant();
    expect(backend.callsOf('ai_chat_open')).toEqual([{ scope: { kind: 'document', id: 0 } }]);
    expect(screen.getAllByRole('button', { name: /^Кратко о документе$|^Риски для нас$/ })).toHaveLength(2);
  });

  it('opens the chat of the new file once the document is saved under another name', async () => {
    const { root, backend } = await startAssistant();
    backend.saveAnswers.push('/d/копия.pdf');
    await root.menu('save-as');
    await settle();
    expect(backend.callsOf('save_as')).toHaveLength(1);
    // The program keys chats by the file path: the same scope now names another chat.
    expect(backend.callsOf('ai_chat_open')).toEqual([
      { scope: { kind: 'document', id: 0 } },
      { scope: { kind: 'document', id: 0 } },
    ]);
  });

  it('without a profile says so and offers the settings', async () => {
    await startAssistant({ profiles: [] });
    expect(profileName()).toBe('Не настроено');
    expect(composer().disabled).toBe(true);
    expect(composer().placeholder).toBe('Сначала настройте ассистента');
    fireEvent.click(button('Настроить ассистента…'));
    await settle();
    expect(dialogTitle()).toBe('Настройки — ИИ Ассистент');
  });

  it('sends a preset, streams the turn and shows the answer, busy only while it runs', async () => {
    const { ai, backend, event } = await startAssistant();
    fireEvent.click(button('Кратко о документе'));
    await settle();
    const chat = ai.chat.id;
    expect(backend.callsOf('ai_send')).toEqual([
      {
        scope: { kind: 'document', id: 0 },
        chat,
        text: 'Кратко перескажи документ: что это, кто стороны, о чём договорились, главные суммы и сроки.',
        profile: 'p1',
      },
    ]);
    expect(feedLines().at(-1)).toBe('ai-msg assistant live: Думаю…');
    expect(screen.queryByRole('button', { name: 'Остановить' })).not.toBeNull();
    expect(button('Новый чат')).toHaveProperty('disabled', true);

    await event({ type: 'delta', text: 'Договор ' });
    await event({ type: 'tool', id: 't1', name: 'search' });
    await event({ type: 'tool', id: 't2', name: 'mystery' });
    await event({ type: 'toolDone', id: 't1', summary: 'Нашёл 2 места' });
    await event({ type: 'delta', text: 'поставки **на 100 000**' });
    expect(feedLines().slice(1)).toEqual([
      'ai-tool: Нашёл 2 места',
      'ai-tool busy: mystery…',
      'ai-msg assistant live: поставки на 100 000',
    ]);
    expect(document.querySelector('.live b')?.textContent).toBe('на 100 000');

    act(() => ai.finish(chat, 'Это договор поставки [стр. 1].'));
    await settle();
    expect(feedLines().at(-1)).toBe('ai-msg assistant: Это договор поставки стр. 1.qwen');
    expect(screen.queryByRole('button', { name: 'Остановить' })).toBeNull();
    expect(button('Новый чат')).toHaveProperty('disabled', false);
  });

  it('sends the composer on Enter, keeps Shift+Enter and empty texts to the field, and stops a turn', async () => {
    const { backend, send } = await startAssistant();
    fireEvent.change(composer(), { target: { value: '   ' } });
    fireEvent.keyDown(composer(), { key: 'Enter' });
    fireEvent.change(composer(), { target: { value: 'Срок?' } });
    fireEvent.keyDown(composer(), { key: 'Enter', shiftKey: true });
    await settle();
    expect(backend.callsOf('ai_send')).toEqual([]);
    await send('  Срок поставки?  ');
    expect(backend.callsOf('ai_send').map((a) => a.text)).toEqual(['Срок поставки?']);
    expect(composer().value).toBe('');
    fireEvent.click(button('Остановить'));
    await settle();
    expect(backend.callsOf('ai_stop')).toEqual([{ chat: backend.callsOf('ai_send')[0].chat }]);
  });

  it('shows a failed send unchanged in a notice', async () => {
    const { backend, send } = await startAssistant();
    backend.handle('ai_send', () => {
      throw 'Ассистент ещё отвечает';
    });
    await send('Вопрос');
    expect(errorNotices()).toEqual(['Ассистент ещё отвечает']);
    expect(screen.queryByRole('button', { name: 'Остановить' })).toBeNull();
  });
});

describe('a program whose assistant commands are not there yet', () => {
  it('answers their texts quietly where the panel reads them, and shows them where the user asks', async () => {
    const root = await startRoot(
      { '/d/a.pdf': { pageCount: 1 } },
      {
        setup: (backend) => {
          for (const { command } of Object.values(commands).filter((c) => c.command.startsWith('ai_'))) {
            backend.handle(command, () => {
              throw `Команда ${command} пока не поддерживается`;
            });
          }
        },
      },
    );
    await root.open('/d/a.pdf');
    await root.menu('assistant');
    expect(root.backend.callsOf('ai_settings_get')).toHaveLength(1);
    expect(root.backend.callsOf('ai_chat_open')).toEqual([{ scope: { kind: 'document', id: 0 } }]);
    expect(profileName()).toBe('Не настроено');
    expect(composer().disabled).toBe(true);
    expect(button('Новый чат')).toHaveProperty('disabled', true);
    fireEvent.click(button('Прошлые чаты'));
    await settle();
    expect(menuItems()).toEqual([]);
    expect(notices()).toEqual([]);

    fireEvent.click(button('Настроить ассистента…'));
    await settle();
    expect(dialogTitle()).toBe('Настройки — ИИ Ассистент');
    expect(document.querySelector('.ai-settings')?.textContent).toBe('Команда ai_settings_get пока не поддерживается');
  });
});

describe('consent before document text leaves the computer', () => {
  const remote = [makeProfile({ baseUrl: 'https://llm.example.ru/v1' })];

  it('asks, records the consent and sends once more', async () => {
    const { backend, send } = await startAssistant({ profiles: remote });
    backend.confirmAnswers.push(true);
    await send('Вопрос');
    expect(questions(backend)).toEqual([
      {
        message: 'Чтобы ответить, ассистент отправит текст документа на сервер llm.example.ru. Разрешить для этого профиля?',
        title: 'ИИ Ассистент',
        kind: 'warning',
        okLabel: 'Разрешить',
        cancelLabel: 'Отмена',
      },
    ]);
    expect(backend.callsOf('ai_consent')).toEqual([{ profile: 'p1' }]);
    expect(backend.callsOf('ai_send')).toHaveLength(2);
    expect(feedLines()).toEqual(['ai-msg user: Вопрос', 'ai-msg assistant live: Думаю…']);
  });

  it('sends nothing and says nothing after "Отмена"', async () => {
    const { backend, send } = await startAssistant({ profiles: remote });
    backend.confirmAnswers.push(false);
    await send('Вопрос');
    expect([backend.callsOf('ai_send').length, backend.callsOf('ai_consent'), errorNotices()]).toEqual([1, [], []]);
  });

  it('names the platform, and shows a second consent failure as a notice', async () => {
    const platform = [makeProfile({ platform: true, baseUrl: 'https://ai.tolvane.ru/api/v1', model: '' })];
    const { backend, send } = await startAssistant({ profiles: platform });
    backend.handle('ai_consent', () => null);
    backend.confirmAnswers.push(true);
    await send('Вопрос');
    expect(questions(backend)[0]).toMatchObject({
      message: 'Чтобы ответить, ассистент отправит текст документа платформе Велкора (ООО «Толване»). Разрешить для этого профиля?',
    });
    expect(backend.callsOf('ai_send')).toHaveLength(2);
    expect(errorNotices()).toEqual(['consent:платформа Велкора (ООО «Толване»)']);
  });
});

describe('chats and profiles', () => {
  it('lists at most 30 past chats and opens the one chosen', async () => {
    const { ai, backend } = await startAssistant();
    for (let i = 0; i < 35; i += 1) {
      const chat = ai.chatOf({ kind: 'document', id: 100 + i });
      ai.change(chat.id, () => ({ title: i === 0 ? '' : `Чат ${i}`, docName: 'акт.pdf', items: [{ kind: 'user', text: 'x' }] }));
    }
    fireEvent.click(button('Прошлые чаты'));
    await settle();
    expect(menuItems()).toHaveLength(30);
    expect(menuItems()[0]).toBe('Без названия — акт.pdf');
    fireEvent.click(screen.getAllByRole('menuitem')[1]);
    await settle();
    expect(backend.callsOf('ai_chat_load')).toEqual([{ id: 'c3' }]);
    expect(feedLines()).toEqual(['ai-msg user: x']);
  });

  it('says when there are no past chats, and makes a new chat once the chat has items', async () => {
    const { backend, send, ai } = await startAssistant();
    fireEvent.click(button('Прошлые чаты'));
    await settle();
    expect(screen.getByRole('menuitem', { name: 'Прошлых чатов нет' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(button('Новый чат')).toHaveProperty('disabled', true);
    await send('Вопрос');
    act(() => ai.finish(ai.chat.id, 'Ответ'));
    await settle();
    fireEvent.click(button('Новый чат'));
    await settle();
    expect(backend.callsOf('ai_chat_new')).toEqual([{ scope: { kind: 'document', id: 0 } }]);
    expect(feedLines()).toEqual([]);
  });

  it('sends with the profile chosen in the menu, which names each profile by its model', async () => {
    const profiles = [makeProfile(), makeProfile({ id: 'p2', name: 'Локальный', model: '' }), makeProfile({ id: 'p3', name: 'Ещё', model: 'llama' })];
    const { backend, send } = await startAssistant({ profiles, active: 'p3' });
    expect(profileName()).toBe('llama');
    fireEvent.click(screen.getByTitle('Профиль модели'));
    expect(menuItems()).toEqual(['Сервер · qwen', 'Локальный', '✓Ещё · llama', 'Настроить…']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Сервер · qwen' }));
    await settle();
    expect(profileName()).toBe('qwen');
    await send('Вопрос');
    expect(backend.callsOf('ai_send')[0].profile).toBe('p1');
  });
});

describe('failed turns and their hints', () => {
  it.each([
    ['retry', 'Повторить'],
    ['topup', 'Пополнить'],
    ['support', 'Поддержка'],
    ['model', 'Выбрать модель'],
  ])('%s gives the button "%s"', async (hint, label) => {
    const { ai, backend, send } = await startAssistant();
    backend.handle('open_url', () => null);
    await send('Срок поставки?');
    act(() => ai.fail(ai.chat.id, 'Слишком много запросов', hint));
    await settle();
    fireEvent.click(button(label));
    await settle();
    if (hint === 'retry') expect(backend.callsOf('ai_send').map((a) => a.text)).toEqual(['Срок поставки?', 'Срок поставки?']);
    if (hint === 'topup') expect(backend.callsOf('open_url')).toEqual([{ url: PLATFORM_SITE }]);
    if (hint === 'support') expect(backend.callsOf('open_url')).toEqual([{ url: 'https://support.tolvane.ru/' }]);
    if (hint === 'model') expect(dialogTitle()).toBe('Настройки — ИИ Ассистент');
  });

  it('shows no button for a hint without a label', async () => {
    const { ai, send } = await startAssistant();
    await send('Вопрос');
    act(() => ai.fail(ai.chat.id, 'сбой', 'login'));
    await settle();
    expect(document.querySelector('.ai-error-action')).toBeNull();
    expect(feedLines().at(-1)).toBe('ai-msg error: сбой');
  });
});

describe('the platform profile', () => {
  const platform = [makeProfile({ id: 'vk', name: 'ИИ Велкоры', platform: true, baseUrl: 'https://ai.tolvane.ru/api/v1', model: '' })];
  const models = (current: string, pinned: boolean) => ({
    models: [{ id: 'lite', default: false }, { id: 'pro', default: true }],
    current,
    pinned,
  });

  it('shows the balance and the platform models, and refreshes them after a model is chosen', async () => {
    let answer = models('pro', false);
    const { backend, ai, send } = await startAssistant({ profiles: platform, consents: ['vk'] });
    backend.handle('ai_platform_balance', () => 'Баланс ИИ: 1234,50 ₽').handle('ai_platform_models', () => answer);
    await send('Вопрос');
    act(() => ai.finish(ai.chat.id, 'Ответ'));
    await settle();
    expect(document.querySelector('.ai-balance')?.textContent).toBe('Баланс ИИ: 1234,50 ₽');
    expect(profileName()).toBe('pro');
    fireEvent.click(screen.getByTitle('Профиль модели'));
    expect(menuItems()).toEqual(['✓ИИ Велкоры', '✓Модель по умолчанию (pro)', 'lite', 'pro', 'Настроить…']);

    backend.handle('ai_platform_model_set', (args) => {
      answer = models(String(args.model), true);
      return ai.view();
    });
    const fetched = backend.callsOf('ai_platform_models').length;
    fireEvent.click(screen.getByRole('menuitem', { name: 'lite' }));
    await settle();
    expect(backend.callsOf('ai_platform_model_set')).toEqual([{ profile: 'vk', model: 'lite' }]);
    expect(backend.callsOf('ai_platform_models').length).toBe(fetched + 1);
    expect(profileName()).toBe('lite');
  });

  it('fetches nothing while a turn runs, and drops the answers of an older refresh', async () => {
    const { backend, ai, send } = await startAssistant({ profiles: platform, consents: ['vk'] });
    const late: Array<() => void> = [];
    backend.handle('ai_platform_balance', () => new Promise((resolve) => late.push(() => resolve('Баланс ИИ: 1,00 ₽'))));
    backend.handle('ai_platform_models', () => {
      throw 'Профиль не платформы';
    });
    const before = backend.callsOf('ai_platform_balance').length;
    await send('Вопрос');
    expect(backend.callsOf('ai_platform_balance').length).toBe(before);
    backend.handle('ai_platform_balance', () => 'Баланс ИИ: 2,00 ₽');
    act(() => ai.finish(ai.chat.id, 'Ответ'));
    await settle();
    act(() => late.forEach((resolve) => resolve()));
    await settle();
    expect(document.querySelector('.ai-balance')?.textContent).toBe('Баланс ИИ: 2,00 ₽');
    expect(profileName()).toBe('ИИ Велкоры');
  });
});

describe('the settings from the assistant', () => {
  it('opens the settings at the assistant, whose saved settings the panel takes', async () => {
    const profiles = [makeProfile(), makeProfile({ id: 'p2', name: 'Второй', model: 'llama' })];
    const { backend } = await startAssistant({ profiles, active: 'p1' });
    fireEvent.click(screen.getByTitle('Профиль модели'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Второй · llama' }));
    fireEvent.click(screen.getByTitle('Профиль модели'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Настроить…' }));
    await settle();
    expect(dialogTitle()).toBe('Настройки — ИИ Ассистент');
    fireEvent.change(inDialog().getByRole('combobox', { name: 'Профиль' }), { target: { value: 'p2' } });
    fireEvent.change(inDialog().getByLabelText('Модель'), { target: { value: 'llama-3' } });
    fireEvent.click(inDialog().getByRole('button', { name: 'Сохранить' }));
    await settle();
    expect(backend.callsOf('ai_settings_set')).toHaveLength(1);
    expect(profileName()).toBe('llama-3');

    // The panel's profile gone, the panel takes the main one.
    backend.confirmAnswers.push(true);
    fireEvent.click(inDialog().getByRole('button', { name: 'Удалить' }));
    await settle();
    fireEvent.click(inDialog().getByRole('button', { name: 'Сохранить' }));
    await settle();
    expect(profileName()).toBe('qwen');
    fireEvent.click(inDialog().getByRole('button', { name: 'Закрыть' }));
    expect(dialogTitle()).toBeNull();
  });

  it('lists the assistant between the panels and About, and shows it in the wide window', async () => {
    const root = await startRoot();
    await root.menu('settings');
    expect(dialogTitle()).toBe('Настройки — Оформление');
    expect(inDialog().getAllByRole('tab').map((t) => t.textContent)).toEqual(['Оформление', 'Панели', 'ИИ Ассистент', 'О программе']);
    fireEvent.click(inDialog().getByRole('tab', { name: 'ИИ Ассистент' }));
    expect(dialogTitle()).toBe('Настройки — ИИ Ассистент');
    expect(document.querySelector('.modal')?.className).toBe('modal wide');
  });
});
