import type { MouseEvent, ReactNode } from 'react';
import type { FontFace, PageWord, TextStyle } from '../commands';
import { formatNumber } from '../widgets/numbers';
import { faceById, familiesOf, pickFace } from './faceChoice';
import { Fact } from './facts';

const HINT_NOTHING =
  'Нажмите на слово, чтобы поправить его, или протяните мышью, чтобы выделить текст. Enter в поле применяет правку, Esc отменяет.';
const HINT_STYLE =
  'Оформление применяется к слову сразу. Чтобы заменить текст, введите новое слово в поле и нажмите Enter; Esc отменяет, клик мимо закрывает.';
const HINT_DELETE = 'Удаление на скане стирает слова текстурой бумаги; в цифровом документе убирает их из текста.';
const DEFAULT_INK = '#1a1a1a';

export interface WordFactsProps {
  editing: PageWord | null;
  selectedWords: number;
  faces: FontFace[];
  style: TextStyle;
  onStyle: (style: TextStyle) => void;
  onCopySelection: () => void;
  onDelete: () => void;
}

/** The press of the inspector's buttons keeps the focus in the word's field. */
const keepFocus = (event: MouseEvent) => event.preventDefault();

function Button(props: { label: string; title?: string; pressed?: boolean; disabled?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      className={props.pressed ? 'secondary on' : 'secondary'}
      title={props.title}
      aria-pressed={props.pressed}
      disabled={props.disabled}
      onMouseDown={keepFocus}
      onClick={props.onClick}
    >
      {props.label}
    </button>
  );
}

/** A recognised word, or a word under a picture: its look is matched to the picture's ink. */
const isPictureWord = (word: PageWord) => word.ocr || word.covered;

function sourceOf(word: PageWord): string {
  if (word.ocr) return 'распознано';
  return word.covered ? 'слой под картинкой' : 'текст файла';
}

/** The face, bold and italic controls: a family choice and two switches over the catalogue. */
function FaceControls({ word, faces, style, onStyle }: { word: PageWord } & Pick<WordFactsProps, 'faces' | 'style' | 'onStyle'>) {
  const face = faceById(faces, style.face);
  const family = face?.family ?? '';
  const setFace = (next: FontFace | null) => onStyle({ ...style, face: next?.id ?? null });
  const toggle = (which: 'bold' | 'italic') => {
    if (!face) return;
    const bold = which === 'bold' ? !face.bold : face.bold;
    const italic = which === 'italic' ? !face.italic : face.italic;
    setFace(pickFace(faces, family, bold, italic));
  };
  return (
    <div className="style-row">
      <select
        className="field-select"
        aria-label="Семейство шрифта"
        value={family}
        onChange={(event) => {
          const chosen = event.currentTarget.value;
          setFace(chosen === '' ? null : pickFace(faces, chosen, face?.bold ?? false, face?.italic ?? false));
        }}
      >
        <option value="">{isPictureWord(word) ? 'по сходству с оригиналом' : 'авто'}</option>
        {familiesOf(faces).map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </select>
      <Button label="Ж" title="Жирный" pressed={face?.bold ?? false} disabled={!face} onClick={() => toggle('bold')} />
      <Button label="К" title="Курсив" pressed={face?.italic ?? false} disabled={!face} onClick={() => toggle('italic')} />
    </div>
  );
}

/** Underline, strike, size and colour: offered for words drawn onto a picture. */
function InkControls({ word, style, onStyle }: { word: PageWord } & Pick<WordFactsProps, 'style' | 'onStyle'>) {
  const size = word.style?.size;
  const placeholder = size !== null && size !== undefined ? formatNumber(size, 1) : 'авто';
  return (
    <>
      <div className="style-row">
        <Button label="Ч" title="Подчёркнутый" pressed={style.underline ?? false} onClick={() => onStyle({ ...style, underline: !style.underline })} />
        <Button label="З" title="Зачёркнутый" pressed={style.strike ?? false} onClick={() => onStyle({ ...style, strike: !style.strike })} />
      </div>
      <div className="style-row">
        <label className="style-label" htmlFor="style-size">
          Кегль
        </label>
        <input
          id="style-size"
          className="field-num"
          type="number"
          min={4}
          max={200}
          step={0.5}
          placeholder={placeholder}
          value={style.size ?? ''}
          onChange={(event) => {
            const text = event.currentTarget.value;
            onStyle({ ...style, size: text === '' ? null : Number(text) });
          }}
        />
        <span>пт</span>
      </div>
      {/* A row of its own, so that a narrow inspector still shows it whole. */}
      <div className="style-row">
        <label className="style-label" htmlFor="style-color">
          Цвет
        </label>
        <input
          id="style-color"
          className="field-color"
          type="color"
          value={style.color ?? word.style?.color ?? DEFAULT_INK}
          onChange={(event) => onStyle({ ...style, color: event.currentTarget.value })}
        />
        {style.color && <Button label="авто" title="Цвет чернил оригинала" onClick={() => onStyle({ ...style, color: null })} />}
      </div>
    </>
  );
}

function EditedWord(props: WordFactsProps & { editing: PageWord }) {
  const { editing: word } = props;
  const picture = isPictureWord(word);
  const similarity = word.style?.similarity;
  return (
    <>
      <Fact label="Слово" value={word.text} title={word.text} />
      <Fact label="Источник" value={sourceOf(word)} />
      {!picture && <Fact label="Шрифт файла" value={word.font} title={word.font} />}
      <h4>Шрифт</h4>
      <FaceControls word={word} faces={props.faces} style={props.style} onStyle={props.onStyle} />
      {picture && <InkControls word={word} style={props.style} onStyle={props.onStyle} />}
      {picture && similarity !== null && similarity !== undefined && (
        <p className="hint-text">Начертание подобрано по сходству с чернилами: {Math.floor(similarity * 100 + 0.5)} %.</p>
      )}
      <h4>Действия</h4>
      <Button label="Удалить слово" onClick={props.onDelete} />
      <p className="hint-text">{HINT_STYLE}</p>
    </>
  );
}

/** The "Текст" tab: the word being edited with its style, or the selected words. */
export function WordFacts(props: WordFactsProps) {
  let content: ReactNode;
  if (props.editing) {
    content = <EditedWord {...props} editing={props.editing} />;
  } else if (props.selectedWords > 0) {
    content = (
      <>
        <Fact label="Выделено слов" value={formatNumber(props.selectedWords)} />
        <h4>Действия</h4>
        <div className="style-row">
          <Button label="Копировать" onClick={props.onCopySelection} />
          <Button label="Удалить" onClick={props.onDelete} />
        </div>
        <p className="hint-text">{HINT_DELETE}</p>
      </>
    );
  } else {
    content = <p className="hint-text">{HINT_NOTHING}</p>;
  }
  return <>{content}</>;
}
