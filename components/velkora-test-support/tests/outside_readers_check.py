"""The Python twin of the outside readers' complaints, on the files of the C++ test: operators run
together are reported by every content reader and not by qpdf, and what the original gives does
not count.

    python3 outside_readers_check.py WORK_FOLDER
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'python'))
import outside_readers  # noqa: E402


def one_page_pdf(content):
    objects = ['<</Type/Catalog/Pages 2 0 R>>', '<</Type/Pages/Kids[3 0 R]/Count 1>>',
               '<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>',
               f'<</Length {len(content)}>>\nstream\n{content}\nendstream',
               '<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>']
    out, offsets = '%PDF-1.4\n', []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f'{number} 0 obj\n{body}\nendobj\n'
    xref = len(out)
    out += f'xref\n0 {len(objects) + 1}\n0000000000 65535 f \n' + ''.join(f'{o:010d} 00000 n \n' for o in offsets)
    out += f'trailer\n<</Size {len(objects) + 1}/Root 1 0 R>>\nstartxref\n{xref}\n%%EOF\n'
    return out.encode('latin-1')


def write(folder, name, content):
    path = os.path.join(folder, name)
    with open(path, 'wb') as out:
        out.write(one_page_pdf(content))
    return path


def check(condition, message):
    if not condition:
        print('FAIL:', message)
        sys.exit(1)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    clean = write(folder, 'clean.pdf', 'BT /F1 9 Tf 10 10 Td [(a)] TJ ET')
    broken = write(folder, 'broken.pdf', 'BT /F1 9 Tf77.6873 Tz 10 10 Td [(a)] TJ ET')
    check(outside_readers.complaints(clean) == '', 'a clean file has complaints')
    complaints = outside_readers.complaints(broken, original=clean)
    for reader in ('pdftotext: ', 'pdftoppm: ', 'mutool: '):
        check(reader in complaints, f'{reader} missing from {complaints!r}')
    check("Unknown operator 'Tf77.6873'" in complaints, complaints)
    check('qpdf: ' not in complaints, complaints)
    original = write(folder, 'original.pdf', 'BT /F1 9 Tf 1 foo (a) Tj ET')
    moved = write(folder, 'moved.pdf', 'q Q BT /F1 9 Tf 10 10 Td 1 foo (a) Tj ET')
    check(outside_readers.complaints(moved, original=original) == '', 'the original\'s fault counts')
    print('ok')


if __name__ == '__main__':
    main()
