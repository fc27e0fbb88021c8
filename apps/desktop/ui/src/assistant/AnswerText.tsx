import { memo, useMemo } from 'react';
import { parseAnswer, type Citation, type Piece } from './answer';

export interface AnswerTextProps {
  text: string;
  onCite: (cite: Citation) => void;
}

const CITE_TITLES: Record<Citation['kind'], string> = {
  block: 'Показать место в документе',
  change: 'Показать изменение',
  page: 'Перейти к странице',
};

function PieceView({ piece, onCite }: { piece: Piece; onCite: AnswerTextProps['onCite'] }) {
  if (piece.kind === 'text') return piece.bold ? <b>{piece.text}</b> : <>{piece.text}</>;
  const { cite } = piece;
  return (
    <button
      type="button"
      className={cite.kind === 'change' ? 'cite change' : 'cite'}
      title={CITE_TITLES[cite.kind]}
      onClick={() => onCite(cite)}
    >
      {cite.label}
    </button>
  );
}

/** An answer laid out in paragraphs, items and headings, its citations as buttons; text nodes only. */
export const AnswerText = memo(function AnswerText({ text, onCite }: AnswerTextProps) {
  const paragraphs = useMemo(() => parseAnswer(text), [text]);
  return (
    <>
      {paragraphs.map((paragraph, i) => (
        <div key={i} className={`ai-p ${paragraph.kind}`}>
          {paragraph.kind === 'li' && <span className="bullet">•</span>}
          {paragraph.pieces.map((piece, j) => (
            <PieceView key={j} piece={piece} onCite={onCite} />
          ))}
        </div>
      ))}
    </>
  );
});
