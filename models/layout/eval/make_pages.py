"""Makes the held-out pages of the layout evaluation in the folder given by --out: layouts the
training never drew, from seeds it never used, scanned at 300 and 200 dpi.

- writer-two-column: Writer documents set throughout in two columns in DejaVu Serif Condensed, a
  face the training pages never use, with numbered headings, running header, footer and page
  numbers;
- reportlab-tables: reportlab pages in FreeSans (not in training either), one block in three a
  table, ruled and unruled.

Each page is written as PPM (for the program) and PNG (for tesseract) beside truth.jsonl: one line
per page with its set, dpi and the true blocks [label, x0, y0, x1, y1] in pixels."""

import argparse
import json
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "train"))
import docgen  # noqa: E402
import docx_producer  # noqa: E402
import make_data  # noqa: E402
import rl_producer  # noqa: E402

SETS = {
    "writer-two-column": {"producer": "writer", "family": "DejaVu Serif Condensed", "columns": 2,
                          "table_share": 0.12},
    "reportlab-tables": {"producer": "reportlab", "family": "FreeSans", "columns": 1, "table_share": 0.33},
}


def document(name, spec, index, words, work, profile):
    rng = random.Random(f"heldout:{name}:{index}")
    style = docgen.make_style(rng, {spec["family"]: None})
    style["columns"] = spec["columns"]
    style["numbered"] = True
    doc = docgen.make_document(rng, words, style, pages_hint=2, table_share=spec["table_share"])
    stem = f"{name}-{index:02d}"
    if spec["producer"] == "reportlab":
        pdf = work / f"{stem}.pdf"
        placed = rl_producer.produce(doc, words, pdf, rng)
        return rng, pdf, make_data.label_pdf(doc, pdf, placed, None)
    sub = work / stem
    sub.mkdir()
    kinds = docx_producer.produce(doc, words, sub / f"{stem}.docx", sub, rng)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                    "--outdir", str(work), str(sub / f"{stem}.docx")], check=True, capture_output=True, timeout=600)
    pdf = work / f"{stem}.pdf"
    return rng, pdf, make_data.label_pdf(doc, pdf, [], kinds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--documents", type=int, default=6)
    args = parser.parse_args()
    out = Path(args.out)
    (out / "pages").mkdir(parents=True, exist_ok=True)
    words = docgen.Words()
    work = Path(tempfile.mkdtemp(prefix="layout-eval-"))
    profile = Path(tempfile.mkdtemp(prefix="layout-eval-profile-"))
    with open(out / "truth.jsonl", "w", encoding="utf-8") as truth:
        for name, spec in SETS.items():
            for index in range(args.documents):
                rng, pdf, pages = document(name, spec, index, words, work, profile)
                dpi = 300 if index % 2 == 0 else 200
                for k, (img, boxes) in enumerate(make_data.degraded_pages(pdf, pages, rng, work, dpi=dpi, grey=True,
                                                                          clean=False)):
                    stem = f"{name}-{index:02d}-{k + 1}"
                    img = img.convert("RGB")
                    img.save(out / "pages" / f"{stem}.ppm")
                    img.save(out / "pages" / f"{stem}.png", dpi=(dpi, dpi))
                    truth.write(json.dumps({"page": stem, "set": name, "dpi": dpi, "width": img.width,
                                            "height": img.height,
                                            "boxes": [[c] + [round(v, 1) for v in b] for c, *b in boxes]},
                                           ensure_ascii=False) + "\n")
                print(f"{name} {index}: {len(pages)} pages", flush=True)
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
