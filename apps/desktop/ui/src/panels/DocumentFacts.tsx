import type { DocumentView } from '../commands';
import { formatNumber, formatSheetNumber } from '../widgets/numbers';
import { Fact, Progress } from './facts';
import { useCurrentPageWords } from './useCurrentPageWords';

const KIND_NAMES: Record<string, string> = {
  scan: 'скан',
  scanned: 'скан',
  native: 'цифровой',
  digital: 'цифровой',
  text: 'цифровой',
  'scan-layer': 'скан с текстовым слоем',
  mixed: 'смешанный',
};

/** The name of a recognition kind; an unknown kind is shown as it is. */
export function kindName(kind: string | null | undefined): string {
  if (!kind) return 'не определён';
  return KIND_NAMES[kind] ?? kind;
}

/** The current page's words: those of the file, then the recognised ones when there are any. */
export function wordCountText(words: ReadonlyArray<{ ocr: boolean }>): string {
  const recognised = words.filter((w) => w.ocr).length;
  const own = formatNumber(words.length - recognised);
  return recognised > 0 ? `${own} + ${formatNumber(recognised)} распознано` : own;
}

export const editsText = (edits: number) => (edits > 0 ? `${formatNumber(edits)}, не сохранено` : 'нет');

function Recognition({ doc }: { doc: DocumentView }) {
  const { ocr } = doc;
  const toDo = ocr.pagesToRecognize.length;
  if (toDo === 0) return null;
  const done = ocr.pagesDone.length;
  return (
    <>
      <h4>Распознавание</h4>
      {ocr.unavailable !== null ? (
        <p className="note bad">Недоступно: {ocr.unavailable}</p>
      ) : (
        <>
          <Fact label={ocr.running ? 'Распознаю' : 'Распознано'} value={`${done} из ${toDo} стр.`} />
          <Progress value={done} max={toDo} />
        </>
      )}
      {ocr.error !== null && <p className="note bad">Ошибка: {ocr.error}</p>}
    </>
  );
}

// The formats of the pictures that open as documents, by their file extension.
const PICTURE_FORMATS: Record<string, string> = {
  jpg: 'JPEG', jpeg: 'JPEG', png: 'PNG', tif: 'TIFF', tiff: 'TIFF', bmp: 'BMP',
};

/** What was opened: a picture's own format (it is shown as a PDF made of it), else "PDF 1.7". */
export function formatText(doc: Pick<DocumentView, 'fileName' | 'pdfVersion'>): string | null {
  const extension = /\.([^.]+)$/.exec(doc.fileName)?.[1]?.toLowerCase() ?? '';
  const picture = PICTURE_FORMATS[extension];
  if (picture) return `картинка ${picture}`;
  return doc.pdfVersion ? `PDF ${doc.pdfVersion}` : null;
}

function enhanceState({ running, done, total, applied, ready }: DocumentView['enhance']): string {
  if (running) return `идёт: ${done} из ${total}`;
  if (applied) return 'улучшенный вид';
  return ready ? 'посчитано, исходный вид' : 'не применялось';
}

function Enhancement({ doc }: { doc: DocumentView }) {
  const { enhance } = doc;
  if (!enhance.available) return null;
  return (
    <>
      <h4>Улучшение</h4>
      <Fact label="Состояние" value={enhanceState(enhance)} />
      {enhance.running && <Progress value={enhance.done} max={enhance.total} />}
      {enhance.error !== null && <p className="note bad">Ошибка: {enhance.error}</p>}
    </>
  );
}

/** The "Документ" tab: facts and states of the active document. */
export function DocumentFacts({ doc, notice }: { doc: DocumentView | null; notice: string | null }) {
  const words = useCurrentPageWords(doc);
  if (!doc) return <p className="hint-text">Откройте документ.</p>;
  const format = formatText(doc);
  return (
    <>
      <Fact label="Файл" value={doc.fileName} title={doc.path} />
      <Fact label="Страниц" value={formatNumber(doc.pageCount)} />
      <Fact label="Лист" value={`${formatSheetNumber(doc.widthMm)} × ${formatSheetNumber(doc.heightMm)} мм`} />
      {format && <Fact label="Формат" value={format} />}
      <Fact label="Вид" value={kindName(doc.ocr.kind)} />
      <Fact label="Слов на странице" value={wordCountText(words)} />
      <Fact label="Правок" value={editsText(doc.edits)} />
      <Recognition doc={doc} />
      <Enhancement doc={doc} />
      {doc.fontsUnavailable !== null && (
        <>
          <h4>Шрифты</h4>
          <p className="note bad">Набор шрифтов недоступен: {doc.fontsUnavailable}</p>
        </>
      )}
      {notice && (
        <>
          <h4>Последнее действие</h4>
          <p className="note">{notice}</p>
        </>
      )}
    </>
  );
}
