"""Draws the pages of the recognition and enhancement benchmark in the folder given as the
argument, each as PPM (for our code) and PNG (for tesseract and ImageMagick):
  upright     an A4 sheet at 300 dpi (2480 x 3508) of English lines
  turned-90   the same sheet turned by PIL's rotate(90, expand=True)
  skewed      the sheet with a drawn rule, turned by 3 degrees
  tilted-russian  an A4 sheet at 300 dpi of Russian paragraphs in 11 pt PT Serif, single-spaced,
              turned by 2.2 degrees as a crooked scan
"""

import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
RUSSIAN_FONT = str(Path(__file__).resolve().parents[3] / "vendor" / "fonts" / "PTF55F.ttf")
SENTENCES = """Подрядчик обязуется выполнить работы по ремонту помещения в срок до первого декабря.
Заказчик обязуется принять результат работ по акту и оплатить его в течение десяти дней.
Стоимость работ определяется сметой и может быть изменена только по согласию сторон.
Об изменении стоимости составляется дополнительное соглашение к настоящему договору.
Споры сторон решаются путём переговоров, а при недостижении согласия передаются в суд.
Акт сдачи и приёмки подписывается обеими сторонами в двух экземплярах.""".split("\n")


def sheet():
    img = Image.new("RGB", (2480, 3508), "white")
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, 40)
    for i in range(40):
        draw.text((220, 240 + i * 76), f"Line {i + 1}: the quick brown fox jumps over {13 * i} lazy dogs", fill="black", font=font)
    return img


def russian_sheet():
    """Paragraphs of three to five sentences, wrapped to the width, until the sheet is full."""
    img = Image.new("RGB", (2480, 3508), "white")
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(RUSSIAN_FONT, 46)
    lines = []
    for k in range(40):
        words = " ".join(SENTENCES[(k + i) % len(SENTENCES)] for i in range(3 + k % 3)).split()
        line = ""
        for word in words:
            longer = f"{line} {word}" if line else word
            if font.getlength(longer) > 2480 - 2 * 240:
                lines.append(line)
                line = word
            else:
                line = longer
        lines.append(line)
    for i, text in enumerate(lines[:int((3508 - 2 * 260) / 55)]):
        draw.text((240, 260 + i * 55), text, fill="black", font=font)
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
    save(russian_sheet().rotate(2.2, resample=Image.BICUBIC, fillcolor="white"), folder, "tilted-russian")


if __name__ == "__main__":
    main()
