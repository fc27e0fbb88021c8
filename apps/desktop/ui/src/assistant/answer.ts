/**
 * The assistant's answers as the panel lays them out: lines become paragraphs, bullet and
 * numbered items and headings; bracket groups that name pages, text blocks or comparison
 * changes become citations; "**" marks bold. Everything stays text: nothing of an answer is
 * ever read as markup.
 */

/** A place an answer points to. Pages are counted from 0. */
export type Citation =
  | { kind: 'block'; block: number; page: number | null; label: string }
  | { kind: 'page'; page: number; label: string }
  | { kind: 'change'; change: number; label: string };

export type Piece = { kind: 'text'; text: string; bold: boolean } | { kind: 'cite'; cite: Citation };

export type ParagraphKind = 'p' | 'li' | 'oli' | 'h';

export interface Paragraph {
  kind: ParagraphKind;
  pieces: Piece[];
}

/** "[", 1 to 80 characters that are neither "]" nor a line break, "]". */
const BRACKET_GROUP = /\[([^\]\r\n]{1,80})\]/g;
const CHANGE_PART = /изм\.?\s*(\d+)/iu;
const PAGE_PART = /стр\.?\s*(\d+)/iu;
/** A block number: "b" or "б" at the start or after a character that is no letter or digit. */
const BLOCK_PART = /(?<![\p{L}\p{N}])[bб](\d+)/gu;
const BOLD = /\*\*(.+?)\*\*/g;

const pageLabel = (page: number) => `стр. ${page + 1}`;

function citationsOfPart(part: string): Citation[] {
  const change = CHANGE_PART.exec(part);
  if (change) {
    const number = Number(change[1]);
    return [{ kind: 'change', change: number, label: `изм. ${number}` }];
  }
  const pageMatch = PAGE_PART.exec(part);
  const pageNumber = pageMatch ? Number(pageMatch[1]) : 0;
  // Pages are counted from 1 in the answer; "стр. 0" names no page.
  const page = pageNumber >= 1 ? pageNumber - 1 : null;
  const blocks = [...part.matchAll(BLOCK_PART)].map((m) => Number(m[1]));
  if (blocks.length > 0) {
    return blocks.map((block) => ({
      kind: 'block',
      block,
      page,
      label: page === null ? `фрагмент ${block}` : pageLabel(page),
    }));
  }
  return page === null ? [] : [{ kind: 'page', page, label: pageLabel(page) }];
}

/** The citations of the inside of one bracket group: its parts between ";" read in order. */
export function parseCitations(inside: string): Citation[] {
  return inside.split(';').flatMap(citationsOfPart);
}

/** Plain text split at its bold marks; empty parts are dropped. */
function textPieces(text: string): Piece[] {
  const pieces: Piece[] = [];
  let from = 0;
  const plain = (to: number) => {
    if (to > from) pieces.push({ kind: 'text', text: text.slice(from, to), bold: false });
  };
  for (const match of text.matchAll(BOLD)) {
    plain(match.index);
    pieces.push({ kind: 'text', text: match[1], bold: true });
    from = match.index + match[0].length;
  }
  plain(text.length);
  return pieces;
}

/** The inline pieces of a paragraph's content. */
export function parseInline(content: string): Piece[] {
  const pieces: Piece[] = [];
  let from = 0;
  for (const match of content.matchAll(BRACKET_GROUP)) {
    const cites = parseCitations(match[1]);
    if (cites.length === 0) continue;
    const before = content.slice(from, match.index).replace(/\s+$/u, ' ');
    pieces.push(...textPieces(before));
    pieces.push(...cites.map((cite): Piece => ({ kind: 'cite', cite })));
    from = match.index + match[0].length;
  }
  pieces.push(...textPieces(content.slice(from)));
  return pieces;
}

const BULLET = /^\s*[-•*]\s+(.*)$/su;
const NUMBERED = /^\s*\d+[.)]\s/u;
const HEADING = /^\s*#{1,4}\s+(.*)$/su;

function paragraphOf(line: string): Paragraph {
  const bullet = BULLET.exec(line);
  if (bullet) return { kind: 'li', pieces: parseInline(bullet[1]) };
  if (NUMBERED.test(line)) return { kind: 'oli', pieces: parseInline(line.trim()) };
  const heading = HEADING.exec(line);
  if (heading) return { kind: 'h', pieces: parseInline(heading[1]) };
  return { kind: 'p', pieces: parseInline(line) };
}

/** An answer's paragraphs, one per line that is not blank. */
export function parseAnswer(text: string): Paragraph[] {
  return text
    .split(/\r\n|\r|\n/)
    .map((line) => line.trimEnd())
    .filter((line) => line.length > 0)
    .map(paragraphOf);
}

/**
 * The answer without its citations, for copying: every bracket group that yields a citation is
 * removed with the blanks before it; line breaks stay.
 */
export function stripCitations(text: string): string {
  return text.replace(/[^\S\r\n]*\[([^\]\r\n]{1,80})\]/g, (group: string, inside: string) =>
    parseCitations(inside).length > 0 ? '' : group,
  );
}
