"""The prepared folder of the self-test run ("--samoproverka"), made at test time.

    make_folder(folder, settings) -> the settings written as nastrojki.json

"vhod" holds the documents the run's steps open by name: a digital document with a delivery
contract (cifrovoj.pdf), two versions of a product sheet with ten word edits between them
(sravnenie-a.pdf, sravnenie-b.pdf), a scanned page (skan.pdf), and a contract as a PDF, as a Word
file with three edits (demo-dogovor-pravki.docx) and as a scan of the PDF (demo-dogovor-skan.pdf).
The digital documents embed Liberation Sans, so their words can be edited; the scans are page
pictures at 300 dpi of the same text drawn by Pillow, wrapped in a PDF without any text.
"vladelca" holds one scan as a picture, "raznye" a picture, a two-frame TIFF and a PDF.
"""

import json
import os
import zipfile
from xml.sax.saxutils import escape

from PIL import Image, ImageDraw, ImageFont
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

import window_fixtures

SANS = window_fixtures.EMBEDDED_FACES['VelkoraFixtureSans']
DPI = 300
LINE_PT = 22
MARGIN_PT = 72
FONT_PT = 14

DIGITAL = [
    'Договор поставки № 17',
    'Поставщик ООО «Берёзка» передаёт покупателю товар.',
    'Срок поставки составляет десять рабочих дней.',
    'Оплата производится после приёмки товара.',
]

# Side A of the comparison; side B has the ten edits of the run's table.
SHEET_A = [
    'Описание программы',
    'Обзор функций программы для работы с документами.',
    'Высокая скорость открытия больших файлов.',
    'Сборка для Linux готова к выпуску.',
    'Версия для Linux проходит проверку.',
    'Просмотр страниц и поиск по тексту.',
    'Тариф + расширенная поддержка.',
    'Модуль ContentReader читает содержимое.',
    'Лицензия Business для небольших отделов.',
    'Лицензия Business для крупных компаний.',
    'Экспорт в PDF и печать на бумаге.',
]
SHEET_EDITS = [
    ('функций', 'фун'), ('скорость', 'рость'), ('Linux готова', 'Mac готова'),
    ('Linux проходит', 'MAC проходит'), ('Просмотр', 'Про'), ('Тариф +', 'Тариф +F'),
    ('ContentReader', 'ContentRea'), ('Business для небольших', 'Businesssss для небольших'),
    ('Business для крупных', 'Bussss для крупных'), ('PDF', 'PDFFF'),
]

CONTRACT = [
    'Договор оказания услуг',
    '1. Предмет договора',
    'Исполнитель ООО «Ромашка» оказывает заказчику услуги',
    'по обслуживанию оборудования в течение 10 дней',
    'с момента подписания настоящего договора.',
    'Заказчик принимает услуги и оплачивает их',
    'в порядке и в сроки, указанные в договоре.',
    '2. Права и обязанности сторон',
    'Исполнитель обязан оказать услуги качественно',
    'и в полном объёме, соблюдая правила охраны труда.',
    'Заказчик обязан обеспечить доступ к оборудованию',
    'и передать исполнителю необходимые документы.',
    'Исполнитель вправе привлекать к работе специалистов',
    'при условии предварительного уведомления заказчика.',
    '3. Стоимость услуг и порядок расчётов',
    'Стоимость услуг определяется сметой, которая',
    'является неотъемлемой частью настоящего договора.',
    'Оплата производится безналичным переводом',
    'на расчётный счёт исполнителя после подписания акта.',
    '4. Конфиденциальность',
    'Стороны не раскрывают условия договора',
    'для третьих лиц без письменного согласия.',
    'Обязательство действует в течение трёх лет',
    'после прекращения действия настоящего договора.',
    '5. Ответственность сторон',
    'За неисполнение обязательств стороны несут',
    'ответственность в соответствии с законодательством.',
    'Сторона освобождается от ответственности, если',
    'докажет, что нарушение произошло не по её вине.',
    '6. Разрешение споров',
    'Споры решаются путём переговоров, а при',
    'недостижении согласия передаются в арбитражный суд.',
    '7. Заключительные положения',
    'Договор составлен в двух экземплярах, имеющих',
    'одинаковую юридическую силу, по одному для каждой стороны.',
    'Изменения действительны, если они оформлены письменно',
    'и подписаны уполномоченными представителями сторон.',
]
# The contract's second page starts with this line.
CONTRACT_PAGE = 19
CONTRACT_EDITS = [('10 дней', '30 дней'), ('«Ромашка»', '«Василёк»'), ('для третьих лиц', 'для лиц')]

SCAN = [
    'Акт приёмки выполненных работ',
    'Работы выполнены полностью и в срок.',
    'Заказчик претензий к качеству не имеет.',
    'Подписи сторон прилагаются.',
]


def edited(lines, edits):
    text = '\n'.join(lines)
    for old, new in edits:
        if old not in text:
            raise ValueError(f'{old!r} is not in the text')
        text = text.replace(old, new, 1)
    return text.split('\n')


def digital_pdf(path, pages):
    """A PDF of `pages` (lists of lines) in the embedded sans."""
    _, regular = window_fixtures.faces(True)
    c = canvas.Canvas(path, pagesize=A4, invariant=1)
    for lines in pages:
        c.setFont(regular, FONT_PT)
        for i, line in enumerate(lines):
            c.drawString(MARGIN_PT, A4[1] - MARGIN_PT - i * LINE_PT, line)
        c.showPage()
    c.save()


def page_picture(lines):
    """The lines on a white A4 page at DPI, black, as the digital pages place them."""
    scale = DPI / 72
    size = (round(A4[0] * scale), round(A4[1] * scale))
    image = Image.new('L', size, 255)
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(SANS, round(FONT_PT * scale))
    for i, line in enumerate(lines):
        baseline = (MARGIN_PT + i * LINE_PT) * scale
        draw.text((MARGIN_PT * scale, baseline), line, font=font, fill=0, anchor='ls')
    return image


def scan_pdf(path, pages):
    """A PDF of page pictures only, one per list of lines."""
    pictures = [page_picture(lines) for lines in pages]
    pictures[0].save(path, save_all=True, append_images=pictures[1:], resolution=DPI)


def docx(path, lines):
    """A Word file with one paragraph per line."""
    body = ''.join(f'<w:p><w:r><w:t xml:space="preserve">{escape(line)}</w:t></w:r></w:p>' for line in lines)
    word = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
    package = 'http://schemas.openxmlformats.org/package/2006'
    office = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument'
    parts = {
        '[Content_Types].xml':
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            f'<Types xmlns="{package}/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" ContentType='
            '"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        '_rels/.rels':
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            f'<Relationships xmlns="{package}/relationships">'
            f'<Relationship Id="rId1" Type="{office}" Target="word/document.xml"/></Relationships>',
        'word/document.xml':
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            f'<w:document xmlns:w="{word}"><w:body>{body}</w:body></w:document>',
    }
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as archive:
        for name, text in parts.items():
            archive.writestr(name, text)


def make_folder(folder, settings):
    """The input documents under `folder` and `settings` as its nastrojki.json."""
    vhod = os.path.join(folder, 'vhod')
    for sub in ('vhod', 'vladelca', 'raznye'):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    digital_pdf(os.path.join(vhod, 'cifrovoj.pdf'), [DIGITAL, ['Вторая страница договора поставки.']])
    digital_pdf(os.path.join(vhod, 'sravnenie-a.pdf'), [SHEET_A])
    digital_pdf(os.path.join(vhod, 'sravnenie-b.pdf'), [edited(SHEET_A, SHEET_EDITS)])
    scan_pdf(os.path.join(vhod, 'skan.pdf'), [SCAN])
    contract = [CONTRACT[:CONTRACT_PAGE], CONTRACT[CONTRACT_PAGE:]]
    digital_pdf(os.path.join(vhod, 'demo-dogovor.pdf'), contract)
    docx(os.path.join(vhod, 'demo-dogovor-pravki.docx'), edited(CONTRACT, CONTRACT_EDITS))
    scan_pdf(os.path.join(vhod, 'demo-dogovor-skan.pdf'), contract)
    page_picture(SCAN).save(os.path.join(folder, 'vladelca', 'skan-1.png'), dpi=(DPI, DPI))
    page_picture(DIGITAL).save(os.path.join(folder, 'raznye', 'kartinka.png'), dpi=(DPI, DPI))
    frames = [page_picture(SCAN[:2]), page_picture(SCAN[2:])]
    frames[0].save(os.path.join(folder, 'raznye', 'dva-kadra.tif'), save_all=True,
                   append_images=frames[1:], compression='tiff_lzw', dpi=(DPI, DPI))
    digital_pdf(os.path.join(folder, 'raznye', 'list.pdf'), [SHEET_A])
    with open(os.path.join(folder, 'nastrojki.json'), 'w', encoding='utf-8') as f:
        json.dump(settings, f, ensure_ascii=False, indent=2)
    return settings
