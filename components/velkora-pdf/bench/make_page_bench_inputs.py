#!/usr/bin/python3
"""Makes the inputs of the page-content benchmarks in the folder given as the only argument:
  scan-000.jpg ... scan-099.jpg  100 JPEG scans of A4 pages at 150 pixels per inch (1240 x 1754),
                                 grey and colour in turn, with lines of dark marks like text;
  scans.txt                      one line per scan: file name, width, height, and "grey" or
                                 "colour";
  thousand.pdf                   1,000 pages of text made by reportlab;
  stamp.pdf                      one page of the same size with a blue square at 100..150.
"""

import os
import random
import sys

from PIL import Image, ImageDraw
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

WIDTH, HEIGHT = 1240, 1754


def scan(index, grey):
    rng = random.Random(index)
    picture = Image.new("L" if grey else "RGB", (WIDTH, HEIGHT), 242 if grey else (246, 242, 230))
    draw = ImageDraw.Draw(picture)
    ink = 40 if grey else (30, 30, 60)
    for line in range(60):
        y = 120 + line * 25
        x = 110
        while x < WIDTH - 160:
            length = rng.randint(20, 110)
            draw.rectangle([x, y, x + length, y + 14], fill=ink)
            x += length + rng.randint(10, 24)
    return picture


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "scans.txt"), "w") as listing:
        for i in range(100):
            grey = i % 2 == 0
            name = "scan-%03d.jpg" % i
            scan(i, grey).save(os.path.join(folder, name), quality=75, dpi=(150, 150))
            listing.write("%s %d %d %s\n" % (name, WIDTH, HEIGHT, "grey" if grey else "colour"))

    pages = canvas.Canvas(os.path.join(folder, "thousand.pdf"), pagesize=A4)
    for page in range(1000):
        pages.setFont("Helvetica", 11)
        for line in range(40):
            pages.drawString(60, 780 - line * 18, "Page %d, line %d: the quick brown fox jumps." % (page + 1, line + 1))
        pages.showPage()
    pages.save()

    stamp = canvas.Canvas(os.path.join(folder, "stamp.pdf"), pagesize=A4)
    stamp.setFillColorRGB(0, 0, 1)
    stamp.rect(100, 100, 50, 50, stroke=0, fill=1)
    stamp.showPage()
    stamp.save()


if __name__ == "__main__":
    main()
