#!/usr/bin/python3
"""Writes a text document of many pages for the page-words benchmark: OUTPUT [PAGES].

Each page holds a heading in Helvetica and about 45 lines of Russian and Latin prose in two
embedded TrueType faces (DejaVu Sans and Serif), much as a report or a book page would.
"""

import os
import random
import sys

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

DEJAVU = "/usr/share/fonts/truetype/dejavu"
WORDS = ("съешь же ещё этих мягких французских булок да выпей чаю широкая электрификация южных "
         "губерний даст мощный толчок подъёму сельского хозяйства the quick brown fox jumps over "
         "the lazy dog pack my box with five dozen liquor jugs 2024 год страница отчёт").split()


def main():
    output = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    pdfmetrics.registerFont(TTFont("Sans", os.path.join(DEJAVU, "DejaVuSans.ttf")))
    pdfmetrics.registerFont(TTFont("Serif", os.path.join(DEJAVU, "DejaVuSerif.ttf")))
    rng = random.Random(7)
    c = canvas.Canvas(output, pageCompression=0)
    for page in range(pages):
        c.setFont("Helvetica-Bold", 16)
        c.drawString(56, 800, f"Chapter {page + 1}")
        y = 770
        while y > 60:
            face = "Serif" if (y // 16) % 3 else "Sans"
            c.setFont(face, 10)
            line = []
            while len(" ".join(line)) < 85:
                line.append(rng.choice(WORDS))
            c.drawString(56, y, " ".join(line))
            y -= 15.5
        c.showPage()
    c.save()


if __name__ == "__main__":
    main()
