#!/usr/bin/python3
"""Writes two versions of a text document for the comparison benchmark: FOLDER [PAGES].

v1.pdf holds PAGES pages of about 45 lines of Russian prose (DejaVu Serif, reportlab) drawn from
a vocabulary of a few thousand made-up words; v2.pdf is the same with one word replaced on every
page. Both are written into FOLDER.
"""

import os
import random
import sys

from reportlab import rl_config
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

rl_config.useA85 = 0

SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
SYLLABLES = "ка ло ми ре ту вы са но де ри по жи ха му ле зо бу на ти го".split()


def vocabulary(rng, size):
    words = set()
    while len(words) < size:
        words.add("".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4))))
    return sorted(words)


def pages_of(rng, words, count):
    pages = []
    for _ in range(count):
        lines = []
        for _ in range(45):
            line = []
            while len(" ".join(line)) < 80:
                line.append(rng.choice(words))
            lines.append(line)
        pages.append(lines)
    return pages


def write(path, pages):
    pdf = canvas.Canvas(path, pagesize=(595.276, 841.89))
    for number, lines in enumerate(pages, 1):
        pdf.setFont("Serif", 14)
        pdf.drawString(56, 800, f"Глава {number}")
        pdf.setFont("Serif", 10)
        y = 770
        for line in lines:
            pdf.drawString(56, y, " ".join(line))
            y -= 15.5
        pdf.showPage()
    pdf.save()


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    os.makedirs(folder, exist_ok=True)
    pdfmetrics.registerFont(TTFont("Serif", SERIF))
    rng = random.Random(3)
    words = vocabulary(rng, 4000)
    first = pages_of(rng, words, count)
    second = [[list(line) for line in lines] for lines in first]
    for lines in second:
        line = rng.choice(lines[1:-1])
        line[rng.randrange(len(line))] = "изменено"
    write(os.path.join(folder, "v1.pdf"), first)
    write(os.path.join(folder, "v2.pdf"), second)


if __name__ == "__main__":
    main()
