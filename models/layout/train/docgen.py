"""Documents to draw: a style and a list of blocks (title, headings of three levels, paragraphs,
list items, tables with their titles, pictures and charts with their captions, signatures with
stamps), in Russian with some English, from a seeded generator. Both producers (reportlab and
Writer) draw the same kind of document.

Every block that holds text gets its own text colour: near the style's ink, with the block's id in
the low bits of the three channels, so the labeller finds each block's characters in the PDF."""

import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "ocr" / "train"))
import textgen  # noqa: E402

# Faces of the training documents: Writer's family name and reportlab's four files.
FAMILIES = {
    "Liberation Serif": ("liberation2/LiberationSerif-Regular", "liberation2/LiberationSerif-Bold",
                         "liberation2/LiberationSerif-Italic", "liberation2/LiberationSerif-BoldItalic"),
    "Liberation Sans": ("liberation2/LiberationSans-Regular", "liberation2/LiberationSans-Bold",
                        "liberation2/LiberationSans-Italic", "liberation2/LiberationSans-BoldItalic"),
    "DejaVu Sans": ("dejavu/DejaVuSans", "dejavu/DejaVuSans-Bold", "dejavu/DejaVuSans-Oblique",
                    "dejavu/DejaVuSans-BoldOblique"),
    "DejaVu Serif": ("dejavu/DejaVuSerif", "dejavu/DejaVuSerif-Bold", "dejavu/DejaVuSerif-Italic",
                     "dejavu/DejaVuSerif-BoldItalic"),
    "Carlito": ("crosextra/Carlito-Regular", "crosextra/Carlito-Bold", "crosextra/Carlito-Italic",
                "crosextra/Carlito-BoldItalic"),
    "PT Serif": ("paratype/PTF55F", "paratype/PTF75F", "paratype/PTF56F", "paratype/PTF76F"),
    "PT Sans": ("paratype/PTS55F", "paratype/PTS75F", "paratype/PTS56F", "paratype/PTS76F"),
    "FreeSerif": ("freefont/FreeSerif", "freefont/FreeSerifBold", "freefont/FreeSerifItalic",
                  "freefont/FreeSerifBoldItalic"),
}
# Faces kept for the held-out pages only.
HELDOUT_FAMILIES = {
    "DejaVu Serif Condensed": ("dejavu/DejaVuSerifCondensed", "dejavu/DejaVuSerifCondensed-Bold",
                               "dejavu/DejaVuSerifCondensed-Italic", "dejavu/DejaVuSerifCondensed-BoldItalic"),
    "FreeSans": ("freefont/FreeSans", "freefont/FreeSansBold", "freefont/FreeSansOblique",
                 "freefont/FreeSansBoldOblique"),
}


def font_files(family):
    files = FAMILIES.get(family) or HELDOUT_FAMILIES[family]
    return [f"/usr/share/fonts/truetype/{f}.ttf" for f in files]


def block_colour(base, block_id):
    """The text colour of a block: the base ink plus twice the id's three-bit groups, one per
    channel (a PDF reader may read a channel back one lower)."""
    r, g, b = base
    return (r + 2 * (block_id & 7), g + 2 * ((block_id >> 3) & 7), b + 2 * ((block_id >> 6) & 7))


def block_id_of(colour, base):
    diffs = [c - b for c, b in zip(colour, base)]
    if not all(-1 <= d <= 14 for d in diffs):
        return None
    r, g, b = ((d + 1) // 2 for d in diffs)
    return r | (g << 3) | (b << 6)


class Words:
    def __init__(self):
        self.vocab = textgen.Vocabulary()

    def sentence(self, rng, lo=4, hi=16, english=0.05):
        if rng.random() < english:
            text = " ".join(self.vocab.english_word(rng) for _ in range(rng.randint(lo, hi)))
        else:
            text = textgen.make_line(self.vocab, rng, rng.randint(lo, hi))
        text = text.strip(" .,;:—–-")
        if not text:
            text = self.vocab.russian_word(rng)
        return text[:1].upper() + text[1:] + "."

    def paragraph(self, rng, sentences):
        english = 0.5 if rng.random() < 0.08 else 0.04
        return " ".join(self.sentence(rng, english=english) for _ in range(sentences))

    def phrase(self, rng, lo=1, hi=6):
        words = [self.vocab.russian_word(rng) if rng.random() < 0.92 else self.vocab.english_word(rng)
                 for _ in range(rng.randint(lo, hi))]
        text = " ".join(words)
        return text[:1].upper() + text[1:]

    def cell(self, rng):
        r = rng.random()
        if r < 0.35:
            return f"{rng.randint(0, 99999):,}".replace(",", " ")
        if r < 0.5:
            return f"{rng.uniform(0, 999):.{rng.randint(1, 2)}f}".replace(".", ",")
        if r < 0.55:
            return f"{rng.randint(1, 28):02d}.{rng.randint(1, 12):02d}.{rng.randint(2015, 2025)}"
        return self.phrase(rng, 1, 3)

    def word(self, rng):
        return self.vocab.russian_word(rng)


def make_style(rng, families=None):
    family = rng.choice(sorted(families or FAMILIES))
    body = rng.choice([9.5, 10, 10.5, 11, 11, 12, 12])
    ink = rng.choice([(0, 0, 0), (0, 0, 0), (16, 16, 16), (24, 24, 40)])
    heading_ink = ink if rng.random() < 0.7 else rng.choice([(16, 40, 104), (24, 64, 120), (96, 16, 16)])
    return {
        "family": family,
        "body": body,
        "leading": rng.uniform(1.15, 1.5),
        "title": rng.uniform(1.6, 2.6) * body,
        "title_align": rng.choice(["center", "center", "left"]),
        "h": [rng.uniform(1.25, 1.6) * body, rng.uniform(1.08, 1.3) * body, body],
        "h3_italic": rng.random() < 0.4,
        "h_caps": rng.random() < 0.25,
        "numbered": rng.random() < 0.6,
        "ink": ink,
        "heading_ink": heading_ink,
        "justify": rng.random() < 0.6,
        "indent": rng.choice([0, 0, 0.5, 1.0, 1.25]),
        "space_after": rng.choice([0, 3, 4, 6, 8]),
        "margins": [rng.uniform(1.5, 3.0), rng.uniform(1.0, 2.0), rng.uniform(1.5, 2.5), rng.uniform(1.5, 2.5)],
        "columns": 2 if rng.random() < 0.3 else 1,
        "column_gap": rng.uniform(0.5, 1.2),
        "header": rng.random() < 0.6,
        "footer": rng.random() < 0.45,
        "number": rng.choice(["bottom-center", "bottom-right", "top-right", "bottom-right", "none"]),
        "number_form": rng.choice(["{}", "{}", "— {} —", "- {} -", "Стр. {}", "{}"]),
        "caption_side": rng.choice(["below", "below", "above"]),
        "landscape": False,
    }


class Doc:
    """The blocks of one document, each a dict with `kind`, `id` and its own fields."""

    def __init__(self, style):
        self.style = style
        self.blocks = []
        self.next_id = 1
        # Ids fixed for the page furniture, which repeats on every page.
        self.header_id, self.footer_id, self.number_id = self._id(), self._id(), self._id()

    def _id(self):
        block_id = self.next_id
        self.next_id += 1
        assert block_id < 512
        return block_id

    def add(self, kind, **fields):
        block = {"kind": kind, "id": self._id(), **fields}
        self.blocks.append(block)
        return block


def _heading_text(words, rng, style, numbers, level):
    numbers[level - 1] += 1
    for k in range(level, 3):
        numbers[k] = 0
    text = words.phrase(rng, 1, 6 if level == 1 else 7)
    if style["h_caps"] and level == 1:
        text = text.upper()
    if style["numbered"]:
        prefix = ".".join(str(n) for n in numbers[:level] if n)
        text = f"{prefix}{'.' if level == 1 else ''} {text}"
    return text


def _table(words, rng, doc):
    columns = rng.randint(2, 6)
    rows = rng.randint(2, 9)
    header = rng.random() < 0.8
    table = []
    for r in range(rows):
        if r == 0 and header:
            table.append([words.phrase(rng, 1, 2) for _ in range(columns)])
        else:
            first = words.phrase(rng, 1, 3) if rng.random() < 0.7 else str(r)
            table.append([first] + [words.cell(rng) for _ in range(columns - 1)])
    widths = [rng.uniform(1, 3) for _ in range(columns)]
    return {"rows": table, "header": header, "ruled": rng.choice(["grid", "grid", "grid", "horizontal", "none"]),
            "widths": [w / sum(widths) for w in widths], "full_width": rng.random() < 0.7,
            "shade": rng.random() < 0.3}


# Mixes of blocks for documents drawn to teach what the plain mix shows too seldom. Each gives the
# shares of the block kinds (those left out keep the plain mix's) and how figures are captioned:
# - packed: paragraphs and list items set with no space between them and no first-line indent, so
#   that only a line's end tells where one ends and the next begins;
# - figures: many pictures and charts, nearly all captioned, the caption above or below each one
#   of its own, of one or two lines, beside tables with their titles, and signatures with seals.
MIXES = {
    "packed": {"text": 0.55, "list": 0.3, "table": 0.05, "figure": 0.05, "space_after": 0, "indent": 0},
    "figures": {"text": 0.3, "list": 0.08, "table": 0.2, "figure": 0.34, "captioned": 0.95,
                "caption_side": "each", "long_caption": 0.4, "table_titled": 0.85, "signature": 0.6, "seal": 0.9},
}


def mixed_style(style, mix):
    """The style with the spacing a mix asks for."""
    return dict(style, **{k: mix[k] for k in ("space_after", "indent") if k in mix})


def _caption(words, rng, figures, mix):
    """The caption of figure `figures`: one line, or (mixes with long_caption) often two."""
    if mix is not None and rng.random() < mix.get("long_caption", 0.0):
        return f"Рисунок {figures} — " + words.phrase(rng, 10, 18)
    return f"Рисунок {figures} — " + words.phrase(rng, 2, 7)


def make_document(rng, words, style, pages_hint=2, table_share=0.16, mix=None):
    """A document of about `pages_hint` pages of blocks, `table_share` of them tables (unless a mix
    of MIXES says otherwise)."""
    shares = {"text": 0.5, "list": 0.12, "table": table_share, "figure": 0.17, **(mix or {})}
    list_at = shares["text"] + shares["list"]
    table_at = list_at + shares["table"]
    figure_at = table_at + shares["figure"]
    doc = Doc(style)
    doc.header_text = words.phrase(rng, 2, 6) if rng.random() < 0.6 else (
        "ООО «" + words.phrase(rng, 1, 2) + "» · " + words.phrase(rng, 1, 3))
    doc.footer_text = words.phrase(rng, 2, 7) if rng.random() < 0.5 else words.sentence(rng, 3, 8)
    if rng.random() < 0.85:
        doc.add("doc_title", text=words.phrase(rng, 2, 7).upper() if rng.random() < 0.3 else words.phrase(rng, 2, 8))
        if rng.random() < 0.3:
            doc.add("text", text=words.sentence(rng, 3, 10), align="center")
    numbers = [0, 0, 0]
    budget = pages_hint * rng.uniform(2600, 3600)  # characters of running text, more or less
    used = 0
    figures = tables = 0
    level = 1
    while used < budget:
        if rng.random() < 0.35 or not doc.blocks or level == 1:
            level = 1 if rng.random() < 0.45 else rng.choice([2, 2, 3])
            if numbers[0] == 0:
                level = 1
            if level == 3 and numbers[1] == 0:
                level = 2
            doc.add("paragraph_title", level=level, text=_heading_text(words, rng, style, numbers, level))
        r = rng.random()
        if r < shares["text"]:
            text = words.paragraph(rng, rng.choice([1, 2, 3, 3, 4, 5, 6]))
            doc.add("text", text=text)
            used += len(text)
        elif r < list_at:
            mark = rng.choice(["–", "—", "•", "1)", "а)", "1."])
            for i in range(rng.randint(2, 5)):
                m = mark
                if mark in ("1)", "1."):
                    m = f"{i + 1}{mark[1]}"
                elif mark == "а)":
                    m = "абвгдеж"[i] + ")"
                text = f"{m} " + words.sentence(rng, 3, 18)[:-1] + rng.choice([";", ";", "."])
                doc.add("text", text=text, list_item=True)
                used += len(text)
        elif r < table_at:
            tables += 1
            table = _table(words, rng, doc)
            titled = rng.random() < shares.get("table_titled", 0.6)
            if titled:
                doc.add("table_title", text=f"Таблица {tables} — " + words.phrase(rng, 2, 6))
            doc.add("table", **table)
            used += 60 * len(table["rows"])
        elif r < figure_at:
            figures += 1
            kind = rng.choice(["photo", "diagram", "chart", "chart"])
            block = doc.add("chart" if kind == "chart" else "image", picture=kind, seed=rng.randint(0, 2**31),
                            aspect=rng.uniform(0.45, 0.85), width=rng.uniform(0.45, 0.95))
            if rng.random() < shares.get("captioned", 0.7):
                caption = doc.add("figure_title", text=_caption(words, rng, figures, mix))
                side = style["caption_side"]
                if shares.get("caption_side") == "each":
                    side = rng.choice(["below", "above"])
                if side == "above":
                    doc.blocks[-2], doc.blocks[-1] = caption, block
            used += 700
        else:
            doc.add("text", text=words.paragraph(rng, 1))
    if rng.random() < shares.get("signature", 0.35):
        doc.add("signature", text=rng.choice(["Генеральный директор", "Главный бухгалтер", "Руководитель отдела",
                                              "Исполнитель", "Director"]) + " " + "_" * rng.randint(10, 20) + " "
                + words.word(rng)[:1].upper() + ". " + words.word(rng)[:1].upper() + ". " + words.phrase(rng, 1, 1),
                seed=rng.randint(0, 2**31), seal=rng.random() < shares.get("seal", 0.7))
    return doc


def document_seed(stream, index):
    return random.Random(f"{stream}:{index}")
