"""Documents for the window's end-to-end scenarios, made at test time with reportlab and qpdf.

Every page is an A4 page with a large block of PAGE_COLOUR (a colour the interface never uses,
so a screenshot shows whether page pictures are on the screen), its number as large text, and a
line of words of which SEARCH_WORD appears on every page listed in `word_pages`.

The pages draw their text in reportlab's built-in Helvetica, which the file does not embed, so
the program cannot rewrite those words; with `embedded=True` they are drawn in Liberation Sans,
embedded from the system's fonts, and can be edited.
"""

import subprocess

from reportlab import rl_config
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

rl_config.useA85 = 0

PAGE_COLOUR = (214, 40, 118)
SEARCH_WORD = 'marigold'
# An A4 page in points, as the page view lays it out.
PAGE_SIZE = A4
# The number's line: its size in points and its baseline from the page's bottom.
NUMBER_SIZE = 72
NUMBER_BASELINE = PAGE_SIZE[1] / 2 - 160

EMBEDDED_FACES = {
    'VelkoraFixtureSans': '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf',
    'VelkoraFixtureSans-Bold': '/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf',
}


def faces(embedded):
    """The (bold, regular) font names the pages are drawn in."""
    if not embedded:
        return 'Helvetica-Bold', 'Helvetica'
    for name, path in EMBEDDED_FACES.items():
        if name not in pdfmetrics.getRegisteredFontNames():
            pdfmetrics.registerFont(TTFont(name, path))
    return 'VelkoraFixtureSans-Bold', 'VelkoraFixtureSans'


def page_frame(c, page, bold):
    """The colour block and the page's number, leaving the text colour black."""
    width, height = PAGE_SIZE
    red, green, blue = (v / 255 for v in PAGE_COLOUR)
    c.setFillColorRGB(red, green, blue)
    c.rect(60, height / 2 - 60, width - 120, height / 2 - 40, stroke=0, fill=1)
    c.setFillColorRGB(0, 0, 0)
    c.setFont(bold, NUMBER_SIZE)
    c.drawCentredString(width / 2, NUMBER_BASELINE, f'Page {page}')


def colour_pages(path, count, word_pages=(), embedded=False, rotations=()):
    """`count` pages with the colour block and their numbers; SEARCH_WORD on `word_pages` (1-based);
    the pages' /Rotate from `rotations`, in page order (0 for the pages after them), set by qpdf:
    reportlab's own page rotation turns the page's box with it."""
    bold, regular = faces(embedded)
    c = canvas.Canvas(path, pagesize=PAGE_SIZE, invariant=1)
    for page in range(1, count + 1):
        page_frame(c, page, bold)
        c.setFont(regular, 14)
        words = ['plain', 'words', 'of', 'page', str(page)]
        if page in word_pages:
            words.insert(2, SEARCH_WORD)
        c.drawString(72, 120, ' '.join(words))
        c.showPage()
    c.save()
    turns = [f'--rotate={angle}:{page}' for page, angle in enumerate(rotations, start=1) if angle]
    if turns:
        subprocess.run(['qpdf', *turns, '--replace-input', path], check=True)


def encrypt(source, target, user_password, owner_password):
    """`source` encrypted with AES-256 under the two passwords."""
    subprocess.run(['qpdf', '--encrypt', user_password, owner_password, '256', '--', source, target],
                   check=True)


# The contract of the assistant's scenarios: its first page holds the sum the assistant edits.
CONTRACT_LINE = 'Сумма: 100 000 руб.'


def contract(path, count=2):
    """`count` pages with the colour block and their numbers, drawn in the embedded face; page 1
    also holds CONTRACT_LINE."""
    bold, regular = faces(True)
    c = canvas.Canvas(path, pagesize=PAGE_SIZE, invariant=1)
    for page in range(1, count + 1):
        page_frame(c, page, bold)
        c.setFont(regular, 14)
        if page == 1:
            c.drawString(72, 160, CONTRACT_LINE)
        c.drawString(72, 120, f'plain words of page {page} 0123456789')
        c.showPage()
    c.save()
