/**
 * The assistant's settings in a real browser: the models fetched with «Выбрать…» are shown in
 * a menu below the button, the status notices have a place of their own, covering no field and
 * moving none, also when they take two lines, and a test answered without text (by a tool call)
 * says so.
 */
import { describe, expect, it } from 'vitest';
import { makeProfile } from '../mock/assistant';
import { openPage, screenshotPath, servePageForTests } from './harness';

const served = servePageForTests();

const PROFILE = makeProfile({ model: 'qwen' });
const SETTINGS_VIEW = {
  settings: { profiles: [PROFILE], active: PROFILE.id, consents: [] },
  hasKey: { [PROFILE.id]: false },
  forbidCustom: false,
  fields: [['model', 'Модель']],
};

type Box = { x: number; y: number; width: number; height: number };
const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

describe('the assistant settings', () => {
  it('lists the fetched models below «Выбрать…», and its notices cover no field', async () => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), {
      mock: {
        answers: {
          ai_settings_get: SETTINGS_VIEW,
          ai_models: ['qwen', 'llama-3.1-8b', 'mistral-7b'],
          ai_profile_test: { ok: true, message: 'модель ответила', ms: 1400 },
        },
      },
    });
    await page.evaluate(() => window.__mock!.emit('menu', 'settings'));
    await page.click('.modal [role="tab"]:has-text("ИИ Ассистент")');
    const model = page.locator('.ai-settings input[list="ai-model-list"]');
    await model.waitFor();

    await page.click('.ai-settings button:has-text("Выбрать…")');
    await page.waitForSelector('.popover [role="menuitem"]');
    expect(await page.locator('.ai-settings [role="status"]').textContent()).toBe('Моделей на сервере: 3 — выберите в списке');
    expect(await page.locator('.popover [role="menuitem"]').allTextContents()).toEqual(['✓qwen', 'llama-3.1-8b', 'mistral-7b']);
    const menu = (await page.locator('.popover').boundingBox())!;
    const button = (await page.locator('.ai-settings button:has-text("Выбрать…")').boundingBox())!;
    expect(menu.y).toBeGreaterThanOrEqual(button.y + button.height);
    await page.screenshot({ path: screenshotPath('assistant-models.png') });
    await page.click('.popover [role="menuitem"]:has-text("mistral-7b")');
    expect(await model.inputValue()).toBe('mistral-7b');

    await page.click('.ai-settings button:has-text("Проверить подключение")');
    const status = page.locator('.ai-settings [role="status"]');
    await page.waitForSelector('.ai-settings [role="status"]:has-text("Подключение работает")');
    expect(await status.textContent()).toMatch(/^Подключение работает\. модель ответила \(1[.,]4 с\)$/);
    await page.screenshot({ path: screenshotPath('assistant-status.png') });
    // The fields scroll in a box of their own below the status line, which covers none of them.
    const shown = (await status.boundingBox())!;
    const fields = (await page.locator('.ai-settings-body').boundingBox())!;
    expect(overlaps(shown, fields)).toBe(false);
    expect(shown.y + shown.height).toBeLessThanOrEqual(fields.y);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('says that the model answered the connection test without text, as a tool call does', async () => {
    const { page, problems, context } = await openPage(served.browser(), served.url(), {
      mock: { answers: { ai_settings_get: SETTINGS_VIEW, ai_profile_test: { ok: true, message: 'Модель qwen ответила: «»', ms: 900 } } },
    });
    await page.evaluate(() => window.__mock!.emit('menu', 'settings'));
    await page.click('.modal [role="tab"]:has-text("ИИ Ассистент")');
    await page.click('.ai-settings button:has-text("Проверить подключение")');
    const status = page.locator('.ai-settings [role="status"]');
    await page.waitForSelector('.ai-settings [role="status"]:has-text("Подключение работает")');
    expect(await status.textContent()).toMatch(
      /^Подключение работает, но модель qwen ответила без текста — вероятно, вызовом инструмента \(0[.,]9 с\)$/,
    );
    // The status line shows it whole.
    expect(await status.evaluate((line) => line.scrollWidth <= line.clientWidth && line.scrollHeight <= line.clientHeight + 1)).toBe(true);
    await page.screenshot({ path: screenshotPath('assistant-test-without-text.png') });
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('keeps the fields where they are when the connection check answers in two lines', async () => {
    const refused =
      'нет связи с сервером модели: Не удалось подключиться к 127.0.0.1 порт 9 после 0 мс: в соединении отказано';
    const { page, problems, context } = await openPage(served.browser(), served.url(), {
      mock: { answers: { ai_settings_get: SETTINGS_VIEW, ai_profile_test: { ok: false, message: refused, ms: 1400 } } },
    });
    await page.evaluate(() => window.__mock!.emit('menu', 'settings'));
    await page.click('.modal [role="tab"]:has-text("ИИ Ассистент")');
    const fields = page.locator('.ai-settings-body');
    await page.locator('.ai-settings input[list="ai-model-list"]').waitFor();
    const before = (await fields.boundingBox())!;
    await page.click('.ai-settings button:has-text("Проверить подключение")');
    const status = page.locator('.ai-settings [role="status"]');
    await page.waitForSelector('.ai-settings [role="status"]:has-text("Не подключилось")');
    const lines = await status.evaluate((line) => {
      const style = getComputedStyle(line);
      const text = line.scrollHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      return Math.round(text / parseFloat(style.lineHeight));
    });
    expect(lines).toBe(2);
    expect((await fields.boundingBox())!.y).toBe(before.y);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});
