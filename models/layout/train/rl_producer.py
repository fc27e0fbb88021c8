"""Draws a document of docgen with reportlab on A4 pages, laying out the blocks itself (one or two
columns, page furniture on every page) and noting where it drew every block: pictures and ruled
tables are labelled by these coordinates, text blocks by their characters in the PDF."""

import tempfile
from pathlib import Path

from reportlab.lib.enums import TA_CENTER, TA_JUSTIFY, TA_LEFT, TA_RIGHT
from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import cm
from reportlab.lib.utils import ImageReader
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas
from reportlab.platypus import Paragraph, Table, TableStyle
from xml.sax.saxutils import escape

import docgen
import pictures

_registered = set()


def _fonts(family):
    names = [f"{family}-{v}" for v in ("R", "B", "I", "BI")]
    if family not in _registered:
        for name, path in zip(names, docgen.font_files(family)):
            pdfmetrics.registerFont(TTFont(name, path))
        pdfmetrics.registerFontFamily(names[0], normal=names[0], bold=names[1], italic=names[2], boldItalic=names[3])
        _registered.add(family)
    return names


def _hex(colour):
    return "#%02x%02x%02x" % colour


class Layout:
    def __init__(self, doc, pdf_path, picture_dir, rng):
        self.doc, self.style, self.rng = doc, doc.style, rng
        self.width, self.height = A4
        self.canvas = canvas.Canvas(str(pdf_path), pagesize=A4)
        self.fonts = _fonts(self.style["family"])
        self.picture_dir = Path(picture_dir)
        ml, mr, mt, mb = (m * cm for m in self.style["margins"])
        self.left, self.right, self.top, self.bottom = ml, self.width - mr, mt, self.height - mb
        self.page = 0
        self.placed = []  # (page, block id, kind, box in points with y downward)
        self._new_page(first=True)

    # Frames of the current page: (x0, x1), with y running from self.y to self.bottom.
    def _new_page(self, first=False):
        if not first:
            self._furniture()
            self.canvas.showPage()
            self.page += 1
        self.column = 0
        self.y = self.top

    def _columns(self):
        n = self.style["columns"]
        gap = self.style["column_gap"] * cm
        w = (self.right - self.left - gap * (n - 1)) / n
        return [(self.left + k * (w + gap), self.left + k * (w + gap) + w) for k in range(n)]

    def _advance_column(self):
        if self.column + 1 < self.style["columns"]:
            self.column += 1
            self.y = self.column_top
        else:
            self._new_page()
            self.column_top = self.top

    def _para_style(self, block, size, bold=False, italic=False, align=None, indent=0, left=0, leading=None,
                    ink=None):
        font = self.fonts[(1 if bold else 0) + (2 if italic else 0)]
        return ParagraphStyle(
            "b", fontName=font, fontSize=size, leading=leading or size * self.style["leading"],
            textColor=_hex(docgen.block_colour(ink or self.style["ink"], block["id"])),
            alignment=align if align is not None else (TA_JUSTIFY if self.style["justify"] else TA_LEFT),
            firstLineIndent=indent, leftIndent=left)

    def _place(self, flowable, block, space_before, space_after, full_width=False):
        """Wraps the flowable in the current column (or the whole width), moving on when it does not fit."""
        for _ in range(3):
            x0, x1 = (self.left, self.right) if full_width else self._columns()[self.column]
            w, h = flowable.wrap(x1 - x0, self.bottom - self.top)
            top = self.y + (space_before if self.y > self.column_top + 1 else 0)
            if top + h <= self.bottom or self.y <= self.column_top + 1:
                flowable.drawOn(self.canvas, x0, self.height - top - h)
                self.y = top + h + space_after
                return x0, top, x0 + w, top + h
            self._advance_column()
        return None

    def _picture(self, block, kind):
        x0, x1 = self._columns()[self.column]
        w = block["width"] * (x1 - x0)
        h = min(w * block["aspect"], 0.45 * (self.bottom - self.top))
        rng = docgen.document_seed("picture", block["seed"])
        px = (int(w * 3), int(h * 3))
        words = [self.doc_words.word(rng) for _ in range(12)]
        img = {"photo": lambda: pictures.photo(rng, *px), "diagram": lambda: pictures.diagram(rng, *px, words),
               "chart": lambda: pictures.chart(rng, *px, words)}[block["picture"]]()
        if self.y + h > self.bottom and self.y > self.column_top + 1:
            self._advance_column()
            x0, x1 = self._columns()[self.column]
        align = self.rng.choice(["center", "left"])
        left = x0 + ((x1 - x0 - w) / 2 if align == "center" else 0)
        top = self.y + 6
        self.canvas.drawImage(ImageReader(img), left, self.height - top - h, w, h)
        self.placed.append((self.page, block["id"], kind, (left, top, left + w, top + h)))
        self.y = top + h + 6

    def _signature(self, block):
        style = self._para_style(block, self.style["body"], align=TA_LEFT)
        box = self._place(Paragraph(escape(block["text"]), style), block, 18, 6)
        if not box:
            return
        rng = docgen.document_seed("signature", block["seed"])
        line_x = box[0] + 0.45 * (box[2] - box[0])
        sig = pictures.signature(rng, 300, 90)
        sw = 80
        self.canvas.drawImage(ImageReader(sig), line_x, self.height - box[3] - 4, sw, sw * 0.3, mask="auto")
        if block["seal"]:
            size = rng.uniform(80, 120)
            words = [self.doc_words.word(rng) for _ in range(8)]
            seal = pictures.stamp(rng, 360, words)
            sx, sy = line_x + rng.uniform(-40, 60), box[1] - size * rng.uniform(0.2, 0.6)
            self.canvas.drawImage(ImageReader(seal), sx, self.height - sy - size, size, size, mask="auto")
            self.placed.append((self.page, block["id"] + 1000, "seal", (sx, sy, sx + size, sy + size)))

    def _table(self, block):
        body = self.style["body"] * self.rng.choice([0.85, 0.9, 1.0])
        cell_style = self._para_style(block, body, align=TA_LEFT, leading=body * 1.2)
        head_style = self._para_style(block, body, bold=True, align=TA_LEFT, leading=body * 1.2)
        rows = [[Paragraph(escape(c), head_style if (r == 0 and block["header"]) else cell_style) for c in row]
                for r, row in enumerate(block["rows"])]
        x0, x1 = self._columns()[self.column]
        total = (x1 - x0) * (1.0 if block["full_width"] else self.rng.uniform(0.6, 0.95))
        table = Table(rows, colWidths=[w * total for w in block["widths"]])
        commands = [("VALIGN", (0, 0), (-1, -1), "TOP")]
        ink = _hex(self.style["ink"])
        if block["ruled"] == "grid":
            commands.append(("GRID", (0, 0), (-1, -1), self.rng.choice([0.5, 0.75, 1.0]), ink))
        elif block["ruled"] == "horizontal":
            commands += [("LINEABOVE", (0, 0), (-1, 0), 1.0, ink), ("LINEBELOW", (0, -1), (-1, -1), 1.0, ink),
                         ("LINEBELOW", (0, 0), (-1, 0), 0.5, ink)]
        if block["shade"] and block["header"]:
            commands.append(("BACKGROUND", (0, 0), (-1, 0), "#d8d8d8"))
        table.setStyle(TableStyle(commands))
        box = self._place(table, block, 8, 10)
        if box:
            self.placed.append((self.page, block["id"], "table" if block["ruled"] != "none" else "table-text", box))

    def _furniture(self):
        s = self.style
        size = s["body"] * 0.85
        number = s["number_form"].format(self.page + 1)
        fake = {"id": 0}

        def draw(block_id, text, x, y, align):
            style = self._para_style(dict(fake, id=block_id), size, align=align)
            p = Paragraph(escape(text), style)
            w, h = p.wrap(self.right - self.left, 100)
            p.drawOn(self.canvas, x, self.height - y - h)

        header_y = self.top * 0.45
        footer_y = self.bottom + (self.height - self.bottom) * 0.35
        if s["header"]:
            draw(self.doc.header_id, self.doc.header_text, self.left, header_y,
                 TA_LEFT if s["number"] == "top-right" or self.rng.random() < 0.5 else TA_CENTER)
            if self.rng.random() < 0.5:
                self.canvas.setLineWidth(0.5)
                self.canvas.line(self.left, self.height - header_y - size * 1.6, self.right,
                                 self.height - header_y - size * 1.6)
        if s["footer"]:
            draw(self.doc.footer_id, self.doc.footer_text[:70], self.left, footer_y, TA_LEFT)
        if s["number"] != "none" and not (self.page == 0 and self.rng.random() < 0.2):
            w = pdfmetrics.stringWidth(number, self.fonts[0], size) + 2
            if s["number"] == "bottom-center":
                x, y = (self.left + self.right - w) / 2, footer_y + (size * 1.5 if s["footer"] else 0)
            elif s["number"] == "bottom-right":
                x, y = self.right - w, footer_y + (size * 1.5 if s["footer"] else 0)
            else:
                x, y = self.right - w, header_y - (size * 1.5 if s["header"] else 0)
            draw(self.doc.number_id, number, x, y, TA_LEFT)

    def draw(self, words):
        self.doc_words = words
        s = self.style
        self.column_top = self.top
        started_columns = False
        for block in self.doc.blocks:
            kind = block["kind"]
            if kind not in ("doc_title",) and not started_columns and not (kind == "text" and block.get("align")):
                started_columns = True
                self.column_top = self.y
            if kind == "doc_title":
                align = TA_CENTER if s["title_align"] == "center" else TA_LEFT
                style = self._para_style(block, s["title"], bold=True, align=align, leading=s["title"] * 1.15,
                                         ink=s["heading_ink"])
                self._place(Paragraph(escape(block["text"]), style), block, 0, s["title"] * 0.6, full_width=True)
            elif kind == "paragraph_title":
                level = block["level"]
                size = s["h"][level - 1]
                style = self._para_style(block, size, bold=True, italic=level == 3 and s["h3_italic"],
                                         align=TA_LEFT, leading=size * 1.2, ink=s["heading_ink"])
                self._place(Paragraph(escape(block["text"]), style), block, size * self.rng.uniform(0.8, 1.6),
                            size * self.rng.uniform(0.3, 0.7))
            elif kind in ("text", "table_title", "figure_title", "signature"):
                if kind == "signature":
                    self._signature(block)
                    continue
                size = s["body"]
                align = None
                italic = False
                if kind != "text":
                    size = s["body"] * self.rng.choice([0.9, 1.0])
                    align = TA_CENTER if self.rng.random() < 0.6 else TA_LEFT
                    italic = self.rng.random() < 0.3
                if block.get("align") == "center":
                    align = TA_CENTER
                indent = s["indent"] * cm if kind == "text" and not block.get("list_item") else 0
                left = 0.6 * cm if block.get("list_item") else 0
                style = self._para_style(block, size, italic=italic, align=align, indent=indent, left=left)
                if block.get("list_item"):
                    style.firstLineIndent = -0.4 * cm
                self._place(Paragraph(escape(block["text"]), style), block, 0, s["space_after"] + 2,
                            full_width=bool(block.get("align")))
            elif kind == "table":
                self._table(block)
            elif kind in ("image", "chart"):
                self._picture(block, kind)
        self._furniture()
        self.canvas.save()
        return self.placed


def produce(doc, words, pdf_path, rng):
    with tempfile.TemporaryDirectory() as tmp:
        return Layout(doc, pdf_path, tmp, rng).draw(words)
