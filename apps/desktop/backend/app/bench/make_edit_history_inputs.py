#!/usr/bin/python3
"""Makes the input of the edit-history benchmark in the folder given as the argument.

  writer-page.pdf  LibreOffice Writer: one A4 page of about 300 lowercase Russian words in
                   Liberation Serif 11 pt, its font a subset that lacks capitals and "щ", "ё",
                   so that a new word holding them is set in a face of the font set
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

WORDS = ("съешь же этих мягких французских булок да выпей чаю широкая электрификация южных губерний "
         "даст мощный толчок подъёму сельского хозяйства отчёт за год показал рост продаж в трёх "
         "областях и падение в двух").replace("ё", "е").replace("щ", "ш").split()

PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
    xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
    xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
    office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
  <office:font-face-decls>
    <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/>
  </office:font-face-decls>
  <office:automatic-styles>
    <style:style style:name="Body" style:family="paragraph">
      <style:text-properties style:font-name="Liberation Serif" fo:font-size="11pt"/>
    </style:style>
  </office:automatic-styles>
  <office:body>
    <office:text>
{paragraphs}
    </office:text>
  </office:body>
</office:document>
"""


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    chooser = random.Random(58)
    paragraphs = []
    for _ in range(6):
        words = " ".join(chooser.choice(WORDS) for _ in range(50))
        paragraphs.append(f'      <text:p text:style-name="Body">{words}.</text:p>')
    work = tempfile.mkdtemp(prefix="velkora-edit-history-")
    try:
        source = os.path.join(work, "writer-page.fodt")
        with open(source, "w", encoding="utf-8") as out:
            out.write(PAGE.format(paragraphs="\n".join(paragraphs)))
        subprocess.run(["soffice", "--headless", "--norestore", f"-env:UserInstallation=file://{work}/profile",
                        "--convert-to", "pdf", "--outdir", folder, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
