/** The inspector: its tabs and the automatic switch, the document's facts, the word's style controls. */
import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { makeDocumentView, makeOcrStatus, makeWord } from '../../tests/mock/fixtures';
import { layoutReducer, layoutStore, widthTab, type LayoutAction, type LayoutState } from '../state/layout';
import type { FontFace, PageWord } from '../commands';
import { formatText } from './DocumentFacts';
import { pickFace } from './faceChoice';
import { Inspector, type InspectorProps } from './Inspector';

const face = (id: string, family: string, bold: boolean, italic: boolean): FontFace => ({ id, label: id, family, bold, italic });
const FACES = [
  face('pt-r', 'serif', false, false),
  face('pt-i', 'serif', false, true),
  face('pt-b', 'serif', true, false),
  face('sans-r', 'sans', false, false),
  face('sans-bi', 'sans', true, true),
];

function show(fields: Partial<InspectorProps>) {
  const props: InspectorProps = {
    tab: 'document',
    onTab: vi.fn(),
    doc: makeDocumentView(),
    notice: null,
    faces: FACES,
    editing: null,
    selectedWords: 0,
    style: {},
    onStyle: vi.fn(),
    onCopySelection: vi.fn(),
    onDelete: vi.fn(),
    ...fields,
  };
  render(<Inspector {...props} />);
  return props;
}

/** The rows and notes of the tab panel as "key: value" lines. */
const facts = () =>
  [...screen.getByRole('tabpanel').querySelectorAll('.prop, h4, .note')].map((el) =>
    el.classList.contains('prop') ? `${el.children[0].textContent}: ${el.children[1].textContent}` : el.textContent,
  );

describe('the document tab', () => {
  const ocrWords = (own: number, recognised: number): PageWord[] => [
    ...Array.from({ length: own }, (_, i) => makeWord(i, 'w')),
    ...Array.from({ length: recognised }, (_, i) => makeWord(own + i, 'w', { ocr: true })),
  ];

  it('lists the facts, recognition 3 of 10 under way with its bar at 30 %, and the last action', () => {
    show({
      doc: makeDocumentView({
        fileName: 'акт.pdf',
        pageCount: 1189,
        widthMm: 215.9,
        heightMm: 279.4,
        words: ocrWords(112, 8),
        edits: 2,
        ocr: makeOcrStatus({ kind: 'scanned', pagesToRecognize: [...Array(10).keys()], pagesDone: [0, 1, 2], running: true, error: 'страница 4 не прочитана' }),
      }),
      notice: '«акт» → «акты»',
    });
    expect(facts()).toEqual([
      'Файл: акт.pdf',
      'Страниц: 1\u00a0189',
      'Лист: 215,9 × 279,4 мм',
      'Формат: PDF 1.7',
      'Вид: скан',
      'Слов на странице: 112 + 8 распознано',
      'Правок: 2, не сохранено',
      'Распознавание',
      'Распознаю: 3 из 10 стр.',
      'Ошибка: страница 4 не прочитана',
      'Последнее действие',
      '«акт» → «акты»',
    ]);
    const bar = screen.getByRole('progressbar');
    expect([bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-valuemax'), (bar.firstChild as HTMLElement).style.width]).toEqual(['3', '10', '30%']);
  });

  it.each([
    ['image', 'image', 'нет', 'Вид: image'],
    ['', 'не определён', 'нет', 'Вид: не определён'],
    ['scan-layer', 'скан с текстовым слоем', 'нет', 'Вид: скан с текстовым слоем'],
  ])('the kind %j reads %j', (kind, _name, edits, row) => {
    show({ doc: makeDocumentView({ ocr: makeOcrStatus({ kind: kind as never, unavailable: 'нет моделей' }) }) });
    // Nothing to recognise: no heading, even though recognition is unavailable.
    expect(facts()).toContain(row);
    expect(facts()).toContain(`Правок: ${edits}`);
    expect(facts()).not.toContain('Распознавание');
    expect(facts()).toContain('Слов на странице: 4');
  });

  it('says to open a document without one', () => {
    show({ doc: null });
    expect(screen.getByRole('tabpanel').textContent).toBe('Откройте документ.');
  });
});

describe('the format fact', () => {
  it.each([
    ['акт.pdf', '1.7', 'PDF 1.7'],
    ['скан.TIFF', '1.7', 'картинка TIFF'],
    ['фото.jpg', '1.7', 'картинка JPEG'],
    ['лист.png', null, 'картинка PNG'],
    ['без версии.pdf', null, null],
  ])('%s reads %s', (fileName, pdfVersion, text) => {
    expect(formatText({ fileName, pdfVersion })).toBe(text);
  });
});

describe('the text tab', () => {
  const scanned = makeWord(0, 'Договор', {
    ocr: true,
    style: { faceId: 'pt-i', size: 11.5, color: '#303030', underline: false, strike: false, similarity: 0.875 },
  });

  it('on a recognised word offers family, bold, italic, underline, strike, size and colour, and the similarity', () => {
    const props = show({ tab: 'word', editing: scanned, style: { face: 'pt-i' } });
    const family = screen.getByRole('combobox', { name: 'Семейство шрифта' }) as HTMLSelectElement;
    expect([...family.options].map((o) => o.textContent)).toEqual(['по сходству с оригиналом', 'serif', 'sans']);
    expect(family.value).toBe('serif');
    expect(facts().slice(0, 2)).toEqual(['Слово: Договор', 'Источник: распознано']);
    for (const name of ['Ч', 'З', 'Ж', 'К']) expect(screen.getByRole('button', { name })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'К' }).getAttribute('aria-pressed')).toBe('true');
    expect((screen.getByLabelText('Кегль') as HTMLInputElement).placeholder).toBe('11,5');
    expect((screen.getByLabelText('Цвет') as HTMLInputElement).value).toBe('#303030');
    expect(screen.getByText(/Начертание подобрано по сходству с чернилами/).textContent).toBe('Начертание подобрано по сходству с чернилами: 88 %.');
    // Toggling bold keeps italic; serif has no bold italic, so its first bold face is taken.
    fireEvent.click(screen.getByRole('button', { name: 'Ж' }));
    fireEvent.change(screen.getByLabelText('Кегль'), { target: { value: '14' } });
    fireEvent.change(family, { target: { value: '' } });
    expect(vi.mocked(props.onStyle).mock.calls.map(([s]) => s)).toEqual([{ face: 'pt-b' }, { face: 'pt-i', size: 14 }, { face: null }]);
  });

  it('on a word of the file offers only family, bold and italic, disabled while no family is chosen', () => {
    show({ tab: 'word', editing: makeWord(0, 'акт', { font: 'Times-Roman' }), style: { face: 'нет-такого' }, faces: [] });
    expect(facts().slice(0, 3)).toEqual(['Слово: акт', 'Источник: текст файла', 'Шрифт файла: Times-Roman']);
    const family = screen.getByRole('combobox', { name: 'Семейство шрифта' }) as HTMLSelectElement;
    expect([...family.options].map((o) => o.textContent)).toEqual(['авто']);
    expect(screen.queryByRole('button', { name: 'Ч' })).toBeNull();
    expect(screen.queryByLabelText('Кегль')).toBeNull();
    expect(screen.getByRole('button', { name: 'Ж' })).toHaveProperty('disabled', true);
  });

  it('for selected words offers copying and deleting, and a word under a picture reads as such', () => {
    const props = show({ tab: 'word', selectedWords: 4 });
    expect(facts()[0]).toBe('Выделено слов: 4');
    fireEvent.click(screen.getByRole('button', { name: 'Копировать' }));
    fireEvent.click(screen.getByRole('button', { name: 'Удалить' }));
    expect([vi.mocked(props.onCopySelection).mock.calls.length, vi.mocked(props.onDelete).mock.calls.length]).toEqual([1, 1]);
  });

  it('names a covered word "слой под картинкой" and offers its ink controls', () => {
    show({ tab: 'word', editing: makeWord(0, 'акт', { covered: true }) });
    expect(facts()[1]).toBe('Источник: слой под картинкой');
    expect(screen.getByLabelText('Кегль')).toBeTruthy();
    expect((screen.getByLabelText('Кегль') as HTMLInputElement).placeholder).toBe('авто');
  });

  it.each([
    ['both switches equal', 'serif', true, false, 'pt-b'],
    ['no bold italic: the first bold', 'serif', true, true, 'pt-b'],
    ['no plain italic: the first plain', 'sans', false, true, 'sans-r'],
    ['an unknown family', 'mono', false, false, null],
  ])('face choice: %s', (_, family, bold, italic, id) => {
    expect(pickFace(FACES, family, bold, italic)?.id ?? null).toBe(id);
  });
});

describe('the tabs', () => {
  const step = (state: LayoutState, ...actions: LayoutAction[]) => actions.reduce(layoutReducer, state);
  const start = { ...layoutStore.create().getState(), inspectorTab: 'document' as const };
  const on: LayoutAction = { type: 'wordFocusChanged', on: true };
  const off: LayoutAction = { type: 'wordFocusChanged', on: false };

  it('switch to the text tab for words in hand and back, unless a tab was chosen in between', () => {
    expect(step(start, on).inspectorTab).toBe('word');
    expect(step(start, on, on, off).inspectorTab).toBe('document');
    expect(step(start, on, { type: 'inspectorTabSet', tab: 'document' }, off).inspectorTab).toBe('document');
    expect(step(start, on, { type: 'inspectorTabSet', tab: 'assistant' }, on, off).inspectorTab).toBe('assistant');
    expect(step({ ...start, inspectorTab: 'word' }, on, off).inspectorTab).toBe('word');
  });

  it('keep the width of the tab they left through an automatic switch', () => {
    const assistant = { ...start, inspectorTab: 'assistant' as const };
    expect(widthTab(step(assistant, on))).toBe('assistant');
    expect(widthTab(step(assistant, on, { type: 'inspectorTabSet', tab: 'word' }))).toBe('word');
  });

  it('are the document tabs, or the assistant and the comparison while one is shown', () => {
    const props = show({ tab: 'word' });
    const tabs = () => screen.getAllByRole('tab').map((t) => `${t.textContent}${t.getAttribute('aria-selected') === 'true' ? ' *' : ''}`);
    expect(tabs()).toEqual(['ИИ Ассистент', 'Документ', 'Текст *']);
    fireEvent.click(screen.getByRole('tab', { name: 'Документ' }));
    expect(props.onTab).toHaveBeenCalledWith('document');
    render(<Inspector {...props} tab="document" comparison={<p>сводка</p>} />, { container: document.body.appendChild(document.createElement('div')) });
    const second = within(screen.getAllByRole('complementary')[1]);
    expect(second.getAllByRole('tab').map((t) => `${t.textContent}${t.getAttribute('aria-selected') === 'true' ? ' *' : ''}`)).toEqual(['ИИ', 'Сравнение *']);
    expect(second.getByRole('tabpanel').textContent).toBe('сводка');
    expect(second.getByRole('tab', { name: 'ИИ' }).className).toBe('seg-ai');
  });
});
