"""Writes a document of docgen as a Writer document (python-docx): sections of one or two columns,
running header and footer with the page number field, tables with and without rules, inline
pictures, signatures and stamps. Writer turns it into PDF (`soffice --convert-to pdf`); the
pictures are then found in drawing order, so `produce` returns the class of each in that order."""

from docx import Document
from docx.enum.section import WD_SECTION
from docx.enum.table import WD_TABLE_ALIGNMENT
from docx.enum.text import WD_ALIGN_PARAGRAPH
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Cm, Pt, RGBColor

import docgen
import pictures

ALIGN = {"left": WD_ALIGN_PARAGRAPH.LEFT, "center": WD_ALIGN_PARAGRAPH.CENTER,
         "right": WD_ALIGN_PARAGRAPH.RIGHT, "justify": WD_ALIGN_PARAGRAPH.JUSTIFY}


# Writer's own title and heading styles (Title, Heading 1-3) with the colour each is drawn in: a
# document in these styles leaves size, face, spacing and rule to the style and only marks the
# block id in that colour.
BUILTIN_HEADING_STYLES = {0: ("Title", (0x17, 0x36, 0x5D)), 1: ("Heading 1", (0x36, 0x5F, 0x91)),
                          2: ("Heading 2", (0x4F, 0x81, 0xBD)), 3: ("Heading 3", (0x4F, 0x81, 0xBD))}
BUILTIN_HEADING_INKS = sorted({ink for _, ink in BUILTIN_HEADING_STYLES.values()})


def _run(paragraph, text, colour, size, bold=False, italic=False, family=None):
    """A run of text; a size or boldness of None is left to the paragraph's style."""
    run = paragraph.add_run(text)
    run.font.color.rgb = RGBColor(*colour)
    if size is not None:
        run.font.size = Pt(size)
    if bold is not None:
        run.font.bold = bold
    run.font.italic = italic
    if family:
        run.font.name = family
    return run


def _page_field(paragraph, colour, size):
    """A PAGE field whose shown number carries the given colour."""
    field = OxmlElement("w:fldSimple")
    field.set(qn("w:instr"), "PAGE")
    run = _run(paragraph, "1", colour, size)
    run._r.getparent().remove(run._r)
    field.append(run._r)
    paragraph._p.append(field)


def _columns(section, n, gap_cm):
    cols = section._sectPr.find(qn("w:cols"))
    if cols is None:
        cols = OxmlElement("w:cols")
        section._sectPr.append(cols)
    cols.set(qn("w:num"), str(n))
    cols.set(qn("w:space"), str(int(gap_cm * 567)))


def _borders(table, ruled):
    tbl_pr = table._tbl.tblPr
    borders = OxmlElement("w:tblBorders")
    edges = {"grid": ("top", "left", "bottom", "right", "insideH", "insideV"),
             "horizontal": ("top", "bottom", "insideH"), "none": ()}[ruled]
    for edge in ("top", "left", "bottom", "right", "insideH", "insideV"):
        e = OxmlElement(f"w:{edge}")
        e.set(qn("w:val"), "single" if edge in edges else "nil")
        e.set(qn("w:sz"), "6")
        e.set(qn("w:color"), "000000")
        borders.append(e)
    tbl_pr.append(borders)


def _shade(cell):
    shading = OxmlElement("w:shd")
    shading.set(qn("w:val"), "clear")
    shading.set(qn("w:fill"), "D9D9D9")
    cell._tc.get_or_add_tcPr().append(shading)


class Writer:
    def __init__(self, doc, words, picture_dir, rng):
        self.doc, self.words, self.rng = doc, words, rng
        self.style = doc.style
        self.picture_dir = picture_dir
        self.pictures = []  # the class of every drawn picture in document order (None: not a block)
        self.document = Document()
        normal = self.document.styles["Normal"]
        normal.font.name = self.style["family"]
        normal.font.size = Pt(self.style["body"])
        rfonts = normal.element.rPr.rFonts
        for key in ("w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"):
            rfonts.set(qn(key), self.style["family"])
        section = self.document.sections[0]
        section.page_width, section.page_height = Cm(21), Cm(29.7)
        ml, mr, mt, mb = self.style["margins"]
        section.left_margin, section.right_margin = Cm(ml), Cm(mr)
        section.top_margin, section.bottom_margin = Cm(mt), Cm(mb)
        section.header_distance, section.footer_distance = Cm(mt * 0.4), Cm(mb * 0.4)
        self.text_width = 21 - ml - mr
        self.count = 0

    def _paragraph(self, align=None, before=0, after=None, indent=0, left=0, line=None):
        p = self.document.add_paragraph()
        f = p.paragraph_format
        f.alignment = ALIGN[align or ("justify" if self.style["justify"] else "left")]
        f.space_before = Pt(before)
        f.space_after = Pt(self.style["space_after"] if after is None else after)
        f.line_spacing = line or self.style["leading"] / 1.15
        if indent:
            f.first_line_indent = Cm(indent)
        if left:
            f.left_indent = Cm(left)
        return p

    def _colour(self, block, heading=False):
        return docgen.block_colour(self.style["heading_ink"] if heading else self.style["ink"], block["id"])

    def _styled_heading(self, block, level):
        """A title (level 0) or heading in Writer's own style for it."""
        name, ink = BUILTIN_HEADING_STYLES[level]
        p = self.document.add_paragraph(style=name)
        _run(p, block["text"], docgen.block_colour(ink, block["id"]), None, bold=None)

    def _picture_file(self, img):
        self.count += 1
        path = self.picture_dir / f"p{self.count}.png"
        pictures.save_png(img, path)
        return str(path)

    def _furniture(self):
        s, doc = self.style, self.doc
        size = s["body"] * 0.85
        section = self.document.sections[0]
        number = s["number"]
        form = s["number_form"].split("{}")

        def number_paragraph(paragraph, align):
            paragraph.paragraph_format.alignment = ALIGN[align]
            colour = docgen.block_colour(s["ink"], doc.number_id)
            if form[0]:
                _run(paragraph, form[0], colour, size)
            _page_field(paragraph, colour, size)
            if form[1]:
                _run(paragraph, form[1], colour, size)

        header = section.header
        first = header.paragraphs[0]
        if s["header"]:
            first.paragraph_format.alignment = ALIGN[self.rng.choice(["left", "center"])]
            _run(first, doc.header_text, docgen.block_colour(s["ink"], doc.header_id), size)
        if number == "top-right":
            number_paragraph(header.add_paragraph() if s["header"] else first, "right")
        footer = section.footer
        first = footer.paragraphs[0]
        if s["footer"]:
            first.paragraph_format.alignment = ALIGN["left"]
            _run(first, doc.footer_text[:70], docgen.block_colour(s["ink"], doc.footer_id), size)
        if number in ("bottom-center", "bottom-right"):
            number_paragraph(footer.add_paragraph() if s["footer"] else first,
                             "center" if number == "bottom-center" else "right")

    def _table(self, block):
        rows, columns = len(block["rows"]), len(block["rows"][0])
        table = self.document.add_table(rows=rows, cols=columns)
        table.alignment = WD_TABLE_ALIGNMENT.CENTER if self.rng.random() < 0.5 else WD_TABLE_ALIGNMENT.LEFT
        _borders(table, block["ruled"])
        width = self.text_width / self.style["columns"] * (1.0 if block["full_width"] else self.rng.uniform(0.6, 0.95))
        colour = self._colour(block)
        size = self.style["body"] * self.rng.choice([0.85, 0.9, 1.0])
        for r, row in enumerate(block["rows"]):
            for c, text in enumerate(row):
                cell = table.cell(r, c)
                cell.width = Cm(width * block["widths"][c] * 0.97)
                p = cell.paragraphs[0]
                p.paragraph_format.space_after = Pt(0)
                _run(p, text, colour, size, bold=r == 0 and block["header"])
                if r == 0 and block["header"] and block["shade"]:
                    _shade(cell)
        self._paragraph(after=0).paragraph_format.space_after = Pt(4)

    def _picture(self, block):
        rng = docgen.document_seed("picture", block["seed"])
        width_cm = block["width"] * self.text_width / self.style["columns"]
        px = (int(width_cm * 45), int(width_cm * 45 * block["aspect"]))
        words = [self.words.word(rng) for _ in range(12)]
        img = {"photo": lambda: pictures.photo(rng, *px), "diagram": lambda: pictures.diagram(rng, *px, words),
               "chart": lambda: pictures.chart(rng, *px, words)}[block["picture"]]()
        p = self._paragraph(align=self.rng.choice(["center", "left"]), before=6, after=6, line=1.0)
        p.add_run().add_picture(self._picture_file(img), width=Cm(width_cm))
        self.pictures.append(block["kind"])

    def _signature(self, block):
        rng = docgen.document_seed("signature", block["seed"])
        p = self._paragraph(align="left", before=18)
        title, _, rest = block["text"].partition("_")
        colour = self._colour(block)
        _run(p, block["text"], colour, self.style["body"])
        q = self._paragraph(align="left", after=0, line=1.0)
        q.add_run().add_picture(self._picture_file(pictures.signature(rng, 300, 90)), width=Cm(3))
        self.pictures.append(None)
        if block["seal"]:
            words = [self.words.word(rng) for _ in range(8)]
            q.add_run("    ")
            q.add_run().add_picture(self._picture_file(pictures.stamp(rng, 360, words)),
                                    width=Cm(rng.uniform(3.0, 4.2)))
            self.pictures.append("seal")

    def write(self, path):
        s = self.style
        self._furniture()
        columns_started = s["columns"] == 1
        for block in self.doc.blocks:
            kind = block["kind"]
            if not columns_started and kind != "doc_title" and not (kind == "text" and block.get("align")):
                section = self.document.add_section(WD_SECTION.CONTINUOUS)
                _columns(section, s["columns"], s["column_gap"])
                columns_started = True
            if kind in ("doc_title", "paragraph_title") and s.get("heading_styles") == "writer":
                self._styled_heading(block, 0 if kind == "doc_title" else block["level"])
            elif kind == "doc_title":
                p = self._paragraph(align=s["title_align"], after=s["title"] * 0.6, line=1.0)
                _run(p, block["text"], self._colour(block, True), s["title"], bold=True)
            elif kind == "paragraph_title":
                level = block["level"]
                size = s["h"][level - 1]
                p = self._paragraph(align="left", before=size * self.rng.uniform(0.8, 1.6),
                                    after=size * self.rng.uniform(0.3, 0.7), line=1.0)
                p.paragraph_format.keep_with_next = True
                _run(p, block["text"], self._colour(block, True), size, bold=True,
                     italic=level == 3 and s["h3_italic"])
            elif kind in ("text", "table_title", "figure_title"):
                size, align, italic = s["body"], None, False
                if kind != "text":
                    size = s["body"] * self.rng.choice([0.9, 1.0])
                    align = "center" if self.rng.random() < 0.6 else "left"
                    italic = self.rng.random() < 0.3
                if block.get("align"):
                    align = block["align"]
                listed = block.get("list_item")
                p = self._paragraph(align=align, indent=-0.4 if listed else (s["indent"] if kind == "text" else 0),
                                    left=0.6 if listed else 0)
                _run(p, block["text"], self._colour(block), size, italic=italic)
            elif kind == "table":
                self._table(block)
            elif kind in ("image", "chart"):
                self._picture(block)
            elif kind == "signature":
                self._signature(block)
        self.document.save(str(path))
        return self.pictures


def produce(doc, words, docx_path, picture_dir, rng):
    return Writer(doc, words, picture_dir, rng).write(docx_path)

