"""Makes the inputs of the whole-process benchmark in the folder given as the argument.

three-pages.pdf    reportlab: 3 A4 pages of text
repeated-900.pdf   reportlab: 900 A4 pages that all draw one shared form of text
distinct-900.pdf   reportlab: 900 A4 pages, each with text of its own
scan-1.pdf         PIL and img2pdf: one A4 page scanned at 300 dpi, grey, with printed Russian text
scan-2.pdf         PIL and img2pdf: two A4 pages at 300 dpi, grey, paragraphs of Russian prose in
                   two sizes; scan-2.tif is the same two pages for tesseract
scan-jpeg.pdf      img2pdf: one such page as a JPEG at 300 dpi (quality 85), beside it scan-jpeg.jpg
distinct-300.pdf   reportlab: 300 A4 pages, each with text of its own
twenty-pages.pdf   reportlab: 20 such pages, for printing
pictures-20.pdf    reportlab: 20 A4 pages of text, each with a picture of its own (a 2000x2000 JPEG
                   of noise, about 3 MB) that covers a small part of the page, so the pages stay text
"""

import os
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont
from reportlab import rl_config
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

rl_config.useA85 = 0
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def text_lines(c, page):
    c.setFont("Helvetica", 11)
    for line in range(50):
        c.drawString(50, 800 - line * 15, "Page {} line {}: a sentence of ordinary text to read.".format(page + 1, line + 1))


def distinct(path, pages):
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    for page in range(pages):
        text_lines(c, page)
        c.showPage()
    c.save()


def repeated(path, pages):
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    c.beginForm("page")
    text_lines(c, 0)
    c.endForm()
    for _ in range(pages):
        c.doForm("page")
        c.showPage()
    c.save()


def scan(path, folder):
    picture = Image.new("L", (2480, 3508), 255)
    draw = ImageDraw.Draw(picture)
    font = ImageFont.truetype(FONT, 42)
    for line in range(40):
        draw.text((200, 300 + line * 75), "Строка {} отсканированной страницы: печатный текст".format(line + 1),
                  font=font, fill=0)
    png = os.path.join(folder, "scan-1.png")
    picture.save(png, dpi=(300, 300))
    subprocess.run(["img2pdf", "--output", path, png], check=True)
    os.remove(png)


WORDS = ("документ страница текст договор сторона работа услуга оплата срок условие порядок право "
         "обязанность отчёт проверка решение вопрос основание изменение заявление письмо получатель "
         "отправитель подпись печать копия приложение таблица раздел пункт статья закон сведения").split()


def prose_page(number):
    """A 300-dpi A4 page of Russian paragraphs: a heading line, then lines of ordinary print."""
    picture = Image.new("L", (2480, 3508), 255)
    draw = ImageDraw.Draw(picture)
    heading = ImageFont.truetype(FONT, 56)
    body = ImageFont.truetype(FONT, 38)
    draw.text((220, 260), "Раздел {}. Общие положения".format(number), font=heading, fill=0)
    y, k = 420, number * 7919
    while y < 3250:
        words = []
        while len(" ".join(words)) < 70:
            words.append(WORDS[k % len(WORDS)])
            k = (k * 1103515245 + 12345) % 2147483648
        draw.text((220, y), " ".join(words).capitalize() + ".", font=body, fill=0)
        y += 66 if (y // 66) % 9 else 110
    return picture


def scans(folder):
    pages = [prose_page(1), prose_page(2)]
    pngs = []
    for number, page in enumerate(pages, 1):
        png = os.path.join(folder, "scan-2-{}.png".format(number))
        page.save(png, dpi=(300, 300))
        pngs.append(png)
    subprocess.run(["img2pdf", "--output", os.path.join(folder, "scan-2.pdf")] + pngs, check=True)
    pages[0].save(os.path.join(folder, "scan-2.tif"), dpi=(300, 300), save_all=True, append_images=pages[1:],
                  compression="tiff_lzw")
    jpeg = os.path.join(folder, "scan-jpeg.jpg")
    pages[0].save(jpeg, dpi=(300, 300), quality=85)
    subprocess.run(["img2pdf", "--output", os.path.join(folder, "scan-jpeg.pdf"), jpeg], check=True)
    for png in pngs:
        os.remove(png)


def pictures(path, pages, folder):
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    for page in range(pages):
        jpeg = os.path.join(folder, "picture-{}.jpg".format(page))
        Image.frombytes("L", (2000, 2000), os.urandom(2000 * 2000)).save(jpeg, quality=90)
        text_lines(c, page)
        c.drawImage(jpeg, 350, 50, width=180, height=180)
        c.showPage()
    c.save()
    for page in range(pages):
        os.remove(os.path.join(folder, "picture-{}.jpg".format(page)))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    distinct(os.path.join(folder, "three-pages.pdf"), 3)
    repeated(os.path.join(folder, "repeated-900.pdf"), 900)
    distinct(os.path.join(folder, "distinct-900.pdf"), 900)
    distinct(os.path.join(folder, "distinct-300.pdf"), 300)
    distinct(os.path.join(folder, "twenty-pages.pdf"), 20)
    scans(folder)
    scan(os.path.join(folder, "scan-1.pdf"), folder)
    pictures(os.path.join(folder, "pictures-20.pdf"), 20, folder)


if __name__ == "__main__":
    main()
