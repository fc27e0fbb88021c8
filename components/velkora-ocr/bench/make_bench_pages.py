"""Draws the pages of the recognition and enhancement benchmark in the folder given as the
argument, each as PPM (for our code) and PNG (for tesseract and ImageMagick):
  upright     an A4 sheet at 300 dpi (2480 x 3508) of English lines
  turned-90   the same sheet turned by PIL's rotate(90, expand=True)
  skewed      the sheet with a drawn rule, turned by 3 degrees
"""

import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def sheet():
    img = Image.new("RGB", (2480, 3508), "white")
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, 40)
    for i in range(40):
        draw.text((220, 240 + i * 76), f"Line {i + 1}: the quick brown fox jumps over {13 * i} lazy dogs", fill="black", font=font)
    return img


def save(img, folder, name):
    img.save(folder / f"{name}.ppm")
    img.save(folder / f"{name}.png", dpi=(300, 300))


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    upright = sheet()
    save(upright, folder, "upright")
    save(upright.rotate(90, expand=True), folder, "turned-90")
    skewed = sheet()
    ImageDraw.Draw(skewed).line([(220, 3300), (2260, 3300)], fill="black", width=6)
    save(skewed.rotate(3, resample=Image.BICUBIC, fillcolor="white"), folder, "skewed")


if __name__ == "__main__":
    main()
