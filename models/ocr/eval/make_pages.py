#!/usr/bin/python3
"""Evaluation pages of the recogniser, made by another road than its training lines: the text of
text.txt as a LibreOffice Writer document in a Times-like, an Arial-like and a Courier-like face,
converted to PDF, rendered by Ghostscript at 200 and 300 dpi and degraded by ImageMagick as a
scanner, a photocopier and a phone camera would, and as a scan of a sheet laid crooked on the
glass. The known text of each page is the PDF's own text (pdftotext).

    make_pages.py --out build/model/eval

Writes <face>-p1.txt (known text) and <face>-p1-<dpi>-<kind>.png pictures, one A4 page per face.
"""

import argparse
import html
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FACES = {"serif": "Liberation Serif", "sans": "Liberation Sans", "mono": "Liberation Mono"}
DPIS = (200, 300)
CONVERT = "/usr/bin/convert"

# ImageMagick arguments of each kind of page, applied to the clean Ghostscript raster.
DEGRADATIONS = {
    "clean": [],
    "scan": ["-background", "white", "-rotate", "0.5", "-blur", "0x0.7",
             "-attenuate", "0.35", "+noise", "Gaussian", "-quality", "40"],
    "copy": ["-attenuate", "0.04", "+noise", "Impulse", "-blur", "0x0.9", "-threshold", "58%"],
    # a sheet laid crooked on the scanner's glass: turned 2.2° counter-clockwise, as "scan" else
    "tilt": ["-background", "white", "-rotate", "-2.2", "-blur", "0x0.7",
             "-attenuate", "0.35", "+noise", "Gaussian", "-quality", "40"],
    "photo": ["(", "+clone", "-sparse-color", "Barycentric", "0,0 gray60 %[fx:w],%[fx:h] white",
              ")", "-compose", "Multiply", "-composite", "+level", "12%,92%", "-blur", "0x0.9",
              "-attenuate", "0.5", "+noise", "Gaussian", "-quality", "55"],
}
# The noise generator's seed, so that every run makes the same pages.
NOISE_SEED = "17"
# Kinds written as JPEG in between, as the devices that make them store them.
JPEG_KINDS = {"scan", "photo", "tilt"}
# Kinds made at one resolution only.
ONE_DPI = {"photo": 200, "tilt": 300}

FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="{face}" svg:font-family="'{face}'"
   xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/>
 </office:font-face-decls>
 <office:styles>
  <style:style style:name="Standard" style:family="paragraph">
   <style:paragraph-properties fo:margin-bottom="0.12cm"/>
   <style:text-properties style:font-name="{face}" fo:font-size="{size}pt" fo:language="ru" fo:country="RU"/>
  </style:style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="A4">
   <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"
    fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="1.5cm"/>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="A4"/></office:master-styles>
 <office:body><office:text>
{paragraphs}
 </office:text></office:body>
</office:document>
"""


def writer_document(path, text, face, size):
    paragraphs = "\n".join(f'  <text:p text:style-name="Standard">{html.escape(line)}</text:p>'
                           for line in text.split("\n"))
    with open(path, "w", encoding="utf-8") as f:
        f.write(FODT.format(face=face, size=size, paragraphs=paragraphs))


def to_pdf(folder, documents):
    profile = tempfile.mkdtemp(prefix="velkora-eval-soffice-")
    subprocess.run(["soffice", "--headless", "--norestore", f"-env:UserInstallation=file://{profile}",
                    "--convert-to", "pdf", "--outdir", folder, *documents],
                   check=True, stdout=subprocess.DEVNULL)


def page_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    return int(next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(HERE, "text.txt"), encoding="utf-8") as f:
        text = f.read().strip()
    documents = []
    for name, face in FACES.items():
        path = os.path.join(args.out, f"{name}.fodt")
        writer_document(path, text, face, 10 if name == "mono" else 11)
        documents.append(path)
    to_pdf(args.out, documents)
    for name in FACES:
        pdf = os.path.join(args.out, f"{name}.pdf")
        if page_count(pdf) != 1:
            raise SystemExit(f"{pdf}: the text should fill exactly one page")
        stem = os.path.join(args.out, f"{name}-p1")
        subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, stem + ".txt"], check=True)
        for dpi in DPIS:
            clean = f"{stem}-{dpi}-clean.png"
            subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pnggray",
                            f"-r{dpi}", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                            f"-sOutputFile={clean}", pdf], check=True)
            for kind, ops in DEGRADATIONS.items():
                if kind == "clean" or ONE_DPI.get(kind, dpi) != dpi:
                    continue
                target = f"{stem}-{dpi}-{kind}.png"
                if kind in JPEG_KINDS:
                    jpeg = target[:-4] + ".jpg"
                    subprocess.run([CONVERT, "-seed", NOISE_SEED, clean, *ops, jpeg], check=True)
                    subprocess.run([CONVERT, jpeg, target], check=True)
                    os.remove(jpeg)
                else:
                    subprocess.run([CONVERT, "-seed", NOISE_SEED, clean, *ops, target], check=True)
    print(f"evaluation pages in {args.out}")


if __name__ == "__main__":
    main()
