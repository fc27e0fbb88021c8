"""Makes the inputs of the document benchmarks in the folder given as the argument.

text-1000.pdf   reportlab: 1,000 A4 pages of text (Flate-compressed content)
scan-20.tif     ImageMagick and tiffcp: 20 A4 pages at 300 dpi, bilevel, CCITT G4, with printed text
"""

import os
import subprocess
import sys

from reportlab import rl_config
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

rl_config.useA85 = 0
CONVERT = "/usr/bin/convert"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def text_pdf(path, pages):
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    for page in range(pages):
        c.setFont("Helvetica", 11)
        for line in range(50):
            c.drawString(50, 800 - line * 15, "Page {} line {}: a sentence of ordinary text to read.".format(page + 1, line + 1))
        c.showPage()
    c.save()


def scan_tiff(path, pages, folder):
    frames = []
    for page in range(pages):
        frame = os.path.join(folder, "frame{}.tif".format(page))
        draw = []
        for line in range(40):
            draw += ["-draw", "text 200,{} 'Scanned page {} line {}: printed text'".format(300 + line * 75, page + 1, line + 1)]
        subprocess.run([CONVERT, "-size", "2480x3508", "xc:white", "-font", FONT, "-pointsize", "42",
                        "-fill", "black", *draw, "-monochrome", "-compress", "Group4", "-units",
                        "PixelsPerInch", "-density", "300", frame], check=True)
        frames.append(frame)
    # tiffcp joins the frames as they are; ImageMagick would decode all of them at once.
    subprocess.run(["tiffcp", *frames, path], check=True)
    for frame in frames:
        os.remove(frame)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    text_pdf(os.path.join(folder, "text-1000.pdf"), 1000)
    scan_tiff(os.path.join(folder, "scan-20.tif"), 20, folder)


if __name__ == "__main__":
    main()
