/** The section "ИИ Ассистент" of the settings against the mock's assistant. */
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Settings, SettingsView } from '../commands';
import { MockAssistant, makeProfile, type MockAssistantOptions } from '../../tests/mock/assistant';
import { MockBackend } from '../../tests/mock/backend';
import { settle } from '../../tests/unit/root';
import { AssistantSettings } from './AssistantSettings';

async function showSection(options: MockAssistantOptions = {}) {
  const backend = new MockBackend();
  const ai = new MockAssistant(backend, options);
  backend.install();
  const saved: SettingsView[] = [];
  render(<AssistantSettings onSaved={(view) => saved.push(view)} />);
  await settle();
  const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
  return {
    backend,
    ai,
    saved,
    field,
    type: (label: string, value: string) => fireEvent.change(field(label), { target: { value } }),
    click: async (name: string) => {
      fireEvent.click(screen.getByRole('button', { name }));
      await settle();
    },
    /** The settings the last save sent. */
    sent: () => backend.callsOf('ai_settings_set').at(-1) as { settings: Settings; keys: Record<string, string> },
  };
}

const saveButton = () => screen.getByRole('button', { name: 'Сохранить' }) as HTMLButtonElement;
const options = () => [...screen.getByRole('combobox', { name: 'Профиль' }).querySelectorAll('option')].map((o) => o.textContent);
const status = () => screen.queryByRole('status')?.textContent || null;

describe('the assistant settings section', () => {
  it.each([
    ['Температура', '0,7', 'temperature', 0.7],
    ['Температура', 'abc', 'temperature', null],
    ['top_p', ' 0.9 ', 'topP', 0.9],
    ['Предел ответа, токенов', '4096', 'maxOutputTokens', 4096],
    ['Окно контекста, токенов', '', 'contextWindow', 32000],
    ['Окно контекста, токенов', 'много', 'contextWindow', 32000],
  ])('%s typed as %j stores %s = %j', async (label, text, key, value) => {
    const { type, click, sent, field } = await showSection({ profiles: [makeProfile({ temperature: 0.2, contextWindow: 8000 })] });
    type(label, text);
    expect(field(label).value).toBe(text);
    await click('Сохранить');
    expect(sent().settings.profiles[0]).toMatchObject({ [key]: value });
  });

  it('enables saving for a typed key alone, which travels only in the keys', async () => {
    const { type, click, sent, field, saved, backend } = await showSection();
    expect(saveButton().disabled).toBe(true);
    expect(field('Ключ').placeholder).toBe('sk-…');
    type('Ключ', 'sk-secret-1');
    expect(saveButton().disabled).toBe(false);
    await click('Сохранить');
    expect(sent().keys).toEqual({ p1: 'sk-secret-1' });
    expect(JSON.stringify(sent().settings)).not.toContain('sk-secret-1');
    expect([field('Ключ').value, field('Ключ').placeholder]).toEqual(['', 'ключ сохранён — введите новый, чтобы заменить']);
    expect(status()).toBe('Сохранено');
    expect(saved).toHaveLength(1);
    expect(JSON.stringify({ ...window.localStorage }) + backend.notes.join()).not.toContain('sk-secret');
  });

  it('tests and lists models with the edited profile and the typed key, null when none was typed', async () => {
    const { type, click, backend } = await showSection();
    backend.handle('ai_profile_test', () => ({ ok: true, message: 'Модель qwen ответила: «готов»', ms: 1400 }));
    backend.handle('ai_models', () => ['gpt-a', 'qwen']);
    await click('Проверить подключение');
    expect(backend.callsOf('ai_profile_test')).toEqual([{ profile: makeProfile(), key: null }]);
    expect(status()).toBe('Подключение работает. Модель qwen ответила: «готов» (1,4 с)');
    type('Модель', 'm');
    type('Ключ', 'sk-2');
    type('Ключ', '');
    await click('Выбрать…');
    expect(backend.callsOf('ai_models')).toEqual([{ profile: makeProfile({ model: 'm' }), key: '' }]);
    // Besides the menu below the button, the status says how many came.
    expect(status()).toBe('Моделей на сервере: 2 — выберите в списке');
    fireEvent.click(screen.getByRole('menuitem', { name: 'qwen' }));
    expect(screen.getByLabelText<HTMLInputElement>('Модель').value).toBe('qwen');
  });

  it.each([
    ['an empty list', () => [], 'Сервер не вернул ни одной модели. Впишите имя модели вручную.'],
    ['a failure', () => { throw 'сервер модели ответил 401: нет ключа'; }, 'Список моделей не получен: сервер модели ответил 401: нет ключа'],
  ])('says so when the models come as %s', async (_, answer, text) => {
    const { click, backend } = await showSection();
    backend.handle('ai_models', answer);
    await click('Выбрать…');
    expect(status()).toBe(text);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('runs one operation at a time', async () => {
    const { type, backend } = await showSection();
    let answer: (value: unknown) => void = () => undefined;
    backend.handle('ai_profile_test', () => new Promise((resolve) => (answer = resolve)));
    type('Модель', 'm');
    fireEvent.click(screen.getByRole('button', { name: 'Проверить подключение' }));
    await settle();
    expect(screen.getByRole('button', { name: 'Проверяю…' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Выбрать…' })).toHaveProperty('disabled', true);
    expect(saveButton().disabled).toBe(true);
    answer({ ok: false, message: 'нет связи', ms: 300 });
    await settle();
    expect(status()).toBe('Не подключилось: нет связи (0,3 с)');
    expect(saveButton().disabled).toBe(false);
  });

  it('keeps the edits and the keys after a failed save', async () => {
    const { type, click, backend, sent } = await showSection();
    backend.handle('ai_settings_set', () => {
      throw 'хранилище: нет места';
    });
    type('Название', 'Мой');
    type('Ключ', 'sk-3');
    await click('Сохранить');
    expect(status()).toBe('хранилище: нет места');
    expect(saveButton().disabled).toBe(false);
    expect(screen.getByLabelText<HTMLInputElement>('Ключ').value).toBe('sk-3');
    expect(sent().settings.profiles[0].name).toBe('Мой');
  });

  it('adds a preset as the main profile of an empty list, and deleting the last leaves none', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(36 ** 3);
    const { click, sent, backend } = await showSection({ profiles: [] });
    expect(options()).toEqual(['Профилей нет']);
    expect(screen.queryByRole('button', { name: 'Проверить подключение' })).toBeNull();
    await click('Добавить…');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Ollama (этот компьютер)' }));
    await settle();
    expect(options()).toEqual(['Ollama (этот компьютер) — основной']);
    expect(screen.getByLabelText<HTMLInputElement>('Адрес API').value).toBe('http://127.0.0.1:11434/v1');
    await click('Сохранить');
    expect(sent().settings).toMatchObject({ active: 'p1000', profiles: [{ id: 'p1000', model: '', tools: 'auto', contextWindow: 32000 }] });
    backend.confirmAnswers.push(true);
    await click('Удалить');
    expect(options()).toEqual(['Профилей нет']);
  });

  it('deletes a profile only once asked, makes the first profile left main when the main one goes, and another main on request', async () => {
    const profiles = [makeProfile({ id: 'a', name: 'А' }), makeProfile({ id: 'b', name: 'Б' }), makeProfile({ id: 'c', name: 'В' })];
    const { click, backend } = await showSection({ profiles, active: 'b' });
    expect(options()).toEqual(['А', 'Б — основной', 'В']);
    expect(screen.queryByRole('button', { name: 'Сделать основным' })).toBeNull();
    await click('Удалить');
    expect(options()).toEqual(['А', 'Б — основной', 'В']);
    backend.confirmAnswers.push(true);
    await click('Удалить');
    expect(backend.dialogCalls.map((c) => c.options)).toEqual([
      { message: 'Удалить профиль «Б»?', title: 'Удалить профиль', kind: 'warning', okLabel: 'Удалить', cancelLabel: 'Отмена' },
      { message: 'Удалить профиль «Б»?', title: 'Удалить профиль', kind: 'warning', okLabel: 'Удалить', cancelLabel: 'Отмена' },
    ]);
    expect(options()).toEqual(['А — основной', 'В']);
    fireEvent.change(screen.getByRole('combobox', { name: 'Профиль' }), { target: { value: 'c' } });
    await click('Сделать основным');
    expect(options()).toEqual(['А', 'В — основной']);
  });

  it('copies an administrator’s profile into one that is editable in every field and can be deleted', async () => {
    const managed = makeProfile({ managed: true, locked: ['baseUrl', 'apiKey', 'model', 'temperature'] });
    const { click } = await showSection({ profiles: [managed] });
    expect(screen.getByText('Профиль задан администратором; неактивные поля менять нельзя.')).toBeTruthy();
    expect(screen.getByLabelText<HTMLInputElement>('Адрес API').disabled).toBe(true);
    expect(screen.getByLabelText<HTMLInputElement>('Ключ').disabled).toBe(true);
    expect(screen.queryByRole('button', { name: 'Удалить' })).toBeNull();
    await click('Копировать');
    expect(options()).toEqual(['Сервер — основной', 'Сервер (копия)']);
    const fields = [...document.querySelectorAll<HTMLInputElement>('.ai-settings input, .ai-settings select, .ai-settings textarea')];
    expect(fields.filter((f) => f.disabled)).toEqual([]);
    expect(screen.getByRole('button', { name: 'Удалить' })).toBeTruthy();
  });

  it('offers no own profiles when the administrator forbids them', async () => {
    await showSection({ forbidCustom: true });
    expect(screen.queryByRole('button', { name: 'Добавить…' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Копировать' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Удалить' })).toBeTruthy();
  });

  it('shows a platform profile as its hint alone', async () => {
    const platform = makeProfile({ id: 'vk', name: 'ИИ Велкоры', platform: true, model: '' });
    await showSection({ profiles: [makeProfile(), platform], active: 'p1' });
    fireEvent.change(screen.getByRole('combobox', { name: 'Профиль' }), { target: { value: 'vk' } });
    await settle();
    expect(screen.queryByLabelText('Адрес API')).toBeNull();
    const buttons = [...document.querySelectorAll('.ai-settings button')].map((b) => b.textContent);
    expect(buttons).toEqual(['Добавить…', 'Сделать основным', 'Удалить', 'Проверить подключение', 'Сохранить']);
    expect(document.querySelector('.ai-settings')?.textContent).toContain(
      'ИИ Велкоры работает через платформу: ключ и адрес не нужны. Модель подбирается сама, расход виден в личном кабинете.',
    );
    expect(document.querySelector('.ai-settings')?.textContent).toContain('Текст документа отправляется платформе Велкора только после вашего разрешения.');
  });

  it('drops "tools" from the refused parameters when the tools change, and resets them all', async () => {
    const refused = makeProfile({ droppedParams: ['tools', 'temperature'], useMaxCompletionTokens: true });
    const { click, sent } = await showSection({ profiles: [refused] });
    expect(screen.getByText(/Сервер отверг параметры, они больше не посылаются: tools, temperature\./)).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Инструменты'), { target: { value: 'off' } });
    await click('Сохранить');
    expect(sent().settings.profiles[0]).toMatchObject({ tools: 'off', droppedParams: ['temperature'], useMaxCompletionTokens: true });
    await click('Сбросить');
    await click('Сохранить');
    expect(sent().settings.profiles[0]).toMatchObject({ droppedParams: [], useMaxCompletionTokens: false });
  });

  it('reads the headers as typed, and warns of plain http to another computer', async () => {
    const { type, click, sent } = await showSection();
    type('Дополнительные заголовки (по одному в строке: Имя: значение)', 'X-Org: acme\nX-Token: a:b\nпусто');
    expect(screen.queryByText('Без шифрования: ключ и текст документа пойдут по сети открыто.')).toBeNull();
    type('Адрес API', 'http://192.168.0.9:8000/v1');
    expect(screen.getByText('Без шифрования: ключ и текст документа пойдут по сети открыто.')).toBeTruthy();
    await click('Сохранить');
    expect(sent().settings.profiles[0].headers).toEqual([['X-Org', 'acme'], ['X-Token', 'a:b'], ['пусто', '']]);
  });

  it('shows the failure of loading instead of the section', async () => {
    const backend = new MockBackend().install();
    backend.handle('ai_settings_get', () => {
      throw 'настройки не прочитаны';
    });
    render(<AssistantSettings onSaved={() => undefined} />);
    expect(document.querySelector('.ai-settings')?.textContent).toBe('Загружаю…');
    await settle();
    expect(document.querySelector('.ai-settings')?.textContent).toBe('настройки не прочитаны');
  });
});
