"""Makes the 50-page benchmark document: text, vector drawing, pictures and scanned-like pages in
turn, all A4. The only argument is the output file."""

import os
import random
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures"))

from PIL import Image, ImageDraw, ImageFilter  # noqa: E402
from reportlab.lib.pagesizes import A4  # noqa: E402
from reportlab.lib.utils import ImageReader  # noqa: E402

import make_fixtures  # noqa: E402

PAGES = 50


def scan_page(c, seed):
    """A grey 150 dpi page picture with lines of ink, like a scanned letter."""
    width, height = 1240, 1754
    rng = random.Random(seed)
    image = Image.new("L", (width, height), 235)
    draw = ImageDraw.Draw(image)
    y = 150
    while y < height - 150:
        x = 120
        while x < width - 160:
            word = rng.randint(30, 140)
            draw.rectangle((x, y, x + word, y + 18), fill=rng.randint(20, 70))
            x += word + rng.randint(14, 24)
        y += 42
    image = image.filter(ImageFilter.GaussianBlur(1.2))
    page_width, page_height = A4
    c.drawImage(ImageReader(image), 0, 0, width=page_width, height=page_height)
    c.showPage()


def main():
    path = sys.argv[1]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    c = make_fixtures.new_canvas(path)
    makers = [make_fixtures.text_page, make_fixtures.drawing_page, make_fixtures.picture_page]
    for page in range(PAGES):
        kind = page % 4
        if kind == 3:
            scan_page(c, page)
        else:
            makers[kind](c)
    c.save()


if __name__ == "__main__":
    main()
