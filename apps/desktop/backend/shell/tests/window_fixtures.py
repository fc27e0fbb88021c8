"""Documents for the window's end-to-end scenarios, made at test time with reportlab and qpdf.

Every page is an A4 page with a large block of PAGE_COLOUR (a colour the interface never uses,
so a screenshot shows whether page pictures are on the screen), its number as large text, and a
line of words of which SEARCH_WORD appears on every page listed in `word_pages`.
"""

import subprocess

from reportlab import rl_config
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

rl_config.useA85 = 0

PAGE_COLOUR = (214, 40, 118)
SEARCH_WORD = 'marigold'
# An A4 page in points, as the page view lays it out.
PAGE_SIZE = A4


def colour_pages(path, count, word_pages=()):
    """`count` pages with the colour block and their numbers; SEARCH_WORD on `word_pages` (1-based)."""
    c = canvas.Canvas(path, pagesize=PAGE_SIZE, invariant=1)
    width, height = PAGE_SIZE
    red, green, blue = (v / 255 for v in PAGE_COLOUR)
    for page in range(1, count + 1):
        c.setFillColorRGB(red, green, blue)
        c.rect(60, height / 2 - 60, width - 120, height / 2 - 40, stroke=0, fill=1)
        c.setFillColorRGB(0, 0, 0)
        c.setFont('Helvetica-Bold', 72)
        c.drawCentredString(width / 2, height / 2 - 160, f'Page {page}')
        c.setFont('Helvetica', 14)
        words = ['plain', 'words', 'of', 'page', str(page)]
        if page in word_pages:
            words.insert(2, SEARCH_WORD)
        c.drawString(72, 120, ' '.join(words))
        c.showPage()
    c.save()


def encrypt(source, target, user_password, owner_password):
    """`source` encrypted with AES-256 under the two passwords."""
    subprocess.run(['qpdf', '--encrypt', user_password, owner_password, '256', '--', source, target],
                   check=True)
