#!/usr/bin/env python3
"""Makes the seed corpora of the load and security fuzz targets with qpdf: a small two-page
document written with a classic cross-reference table, with an incremental update, with a
cross-reference stream and object streams, and encrypted with RC4 (40 and 128 bits), AES-128 and
AES-256; and, for the security target, each encrypted file's /Encrypt dictionary with its /ID and
a password. Run once; the files are committed."""
import pathlib
import re
import subprocess
import tempfile
import zlib

HERE = pathlib.Path(__file__).resolve().parent
LOAD = HERE / 'corpus' / 'load'
SECURITY = HERE / 'corpus' / 'security'


def classic_pdf(objects):
    """A PDF with a classic cross-reference table; `objects` are the bodies of objects 1..n."""
    out = bytearray(b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n')
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for offset in offsets:
        out += b'%010d 00000 n \n' % offset
    out += b'trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    return bytes(out), xref


def stream(data, extra=b''):
    packed = zlib.compress(data)
    return b'<</Length %d/Filter/FlateDecode%s>>\nstream\n' % (len(packed), extra) + packed + b'\nendstream'


def base_objects():
    page1 = b'BT /F1 12 Tf 72 700 Td (Hello, fuzz) Tj ET'
    page2 = b'BT /F1 10 Tf 72 650 Td [(Two) -250 (words)] TJ ET 0 0 m 100 100 l S'
    return [
        b'<</Type/Catalog/Pages 2 0 R/Outlines 8 0 R>>',
        b'<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2/MediaBox[0 0 612 792]>>',
        b'<</Type/Page/Parent 2 0 R/Contents 5 0 R/Resources<</Font<</F1 7 0 R>>>>>>',
        b'<</Type/Page/Parent 2 0 R/Contents[6 0 R 5 0 R]/Rotate 90/CropBox[10 10 500 700]'
        b'/Resources<</Font<</F1 7 0 R>>>>>>',
        stream(page1),
        stream(page2),
        b'<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>',
        b'<</Type/Outlines/Count 0>>',
    ]


def incremental(pdf, xref):
    """`pdf` with one more revision: page 1 gets new content, listed by a section with /Prev."""
    out = bytearray(pdf)
    offset = len(out)
    out += b'9 0 obj\n' + stream(b'BT /F1 20 Tf 72 400 Td (Changed) Tj ET') + b'\nendobj\n'
    page = len(out)
    out += b'3 0 obj\n<</Type/Page/Parent 2 0 R/Contents 9 0 R/Resources<</Font<</F1 7 0 R>>>>>>\nendobj\n'
    new_xref = len(out)
    out += b'xref\n3 1\n%010d 00000 n \n9 1\n%010d 00000 n \n' % (page, offset)
    out += b'trailer\n<</Size 10/Root 1 0 R/Prev %d>>\nstartxref\n%d\n%%%%EOF\n' % (xref, new_xref)
    return bytes(out)


def qpdf(source, target, *args):
    subprocess.run(['qpdf', *args, str(source), str(target)], check=True)


def security_seed(pdf, password):
    """The /Encrypt dictionary of an encrypted file, its first /ID string and a password."""
    trailer = pdf[pdf.rindex(b'trailer'):]
    number = int(re.search(rb'/Encrypt (\d+) 0 R', trailer).group(1))
    first_id = bytes.fromhex(re.search(rb'/ID ?\[ ?<([0-9a-fA-F]*)>', trailer).group(1).decode())
    body = re.search(rb'\n%d 0 obj\s*(.*?)\s*endobj' % number, pdf, re.S).group(1)
    return bytes([len(password)]) + password + bytes([len(first_id)]) + first_id + body


def main():
    LOAD.mkdir(parents=True, exist_ok=True)
    SECURITY.mkdir(parents=True, exist_ok=True)
    pdf, xref = classic_pdf(base_objects())
    (LOAD / 'classic.pdf').write_bytes(pdf)
    (LOAD / 'incremental.pdf').write_bytes(incremental(pdf, xref))
    with tempfile.TemporaryDirectory() as tmp:
        source = pathlib.Path(tmp) / 'source.pdf'
        source.write_bytes(pdf)
        qpdf(source, LOAD / 'object-streams.pdf', '--object-streams=generate')
        encryptions = {
            'rc4-40': ['40'],
            'rc4-128': ['128', '--use-aes=n'],
            'aes-128': ['128', '--use-aes=y'],
            'aes-256': ['256'],
        }
        for name, how in encryptions.items():
            for user in ('', 'user'):
                label = f'{name}-{"empty" if not user else "user"}'
                target = pathlib.Path(tmp) / f'{label}.pdf'
                qpdf(source, target, '--allow-weak-crypto', '--object-streams=disable',
                     '--encrypt', user, 'owner', *how, '--')
                data = target.read_bytes()
                if not user:
                    (LOAD / f'{label}.pdf').write_bytes(data)
                (SECURITY / f'{label}-user').write_bytes(security_seed(data, user.encode()))
                (SECURITY / f'{label}-owner').write_bytes(security_seed(data, b'owner'))


if __name__ == '__main__':
    main()
