"""Scores the layout model on the held-out pages of make_pages.py, through the program's own layout
engine (velkora-ocr-layout), beside tesseract's page segmentation (`tesseract --psm 1 -l rus ...
hocr`: its paragraphs, blocks and separators), and writes the table of the model's README.

Per class: precision and recall at IoU 0.5, each detection matched to at most one true block of
its class, best score first. Tesseract labels no class: its paragraphs (ocr_par) and blocks
(ocr_carea) are matched against the true text blocks (recall), and counted as right when they
match a true block of any text-like class (precision); it finds no tables."""

import argparse
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "train"))
import classes  # noqa: E402
import decode  # noqa: E402

TEXT_LIKE = {"text", "paragraph_title", "doc_title", "figure_title", "table_title", "header", "footer", "number"}
NAMES = {"paragraph_title": "heading", "doc_title": "title"}


def ours(tool, runtime, model, pages):
    lines = subprocess.run([tool, runtime, model] + [str(p) for p in pages], capture_output=True, text=True).stdout
    out = {}
    for line in lines.splitlines():
        e = json.loads(line)
        if "error" in e:
            raise RuntimeError(f"{e['picture']}: {e['error']}")
        out[Path(e["picture"]).stem] = e
    return out


def tesseract_boxes(png, work):
    """{kind: [box]} of tesseract's hOCR: ocr_par, ocr_carea, ocr_separator."""
    base = work / png.stem
    # Tesseract's answer does not depend on our model: a page read once is read again from its hOCR.
    if not base.with_suffix(".hocr").exists():
        subprocess.run(["tesseract", str(png), str(base), "--psm", "1", "-l", "rus", "hocr"], check=True,
                       capture_output=True, env={"OMP_THREAD_LIMIT": "1", "PATH": "/usr/bin:/bin"})
    hocr = (base.with_suffix(".hocr")).read_text(encoding="utf-8")
    out = {"ocr_par": [], "ocr_carea": [], "ocr_separator": []}
    for kind, box in re.findall(r"class='(ocr_par|ocr_carea|ocr_separator)'[^>]*title=\"bbox (\d+ \d+ \d+ \d+)", hocr):
        out[kind].append([float(v) for v in box.split()])
    return out


def counts(pred, truth):
    """(matched, predicted, true) for lists of boxes."""
    p = np.array(pred, np.float32).reshape(-1, 4)
    t = np.array(truth, np.float32).reshape(-1, 4)
    hits = decode.match(p, np.ones(len(p)), t)
    return int(hits.sum()), len(p), len(t)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--model", required=True)
    parser.add_argument("--markdown", required=True)
    args = parser.parse_args()
    folder = Path(args.pages)
    truth = [json.loads(line) for line in (folder / "truth.jsonl").read_text(encoding="utf-8").splitlines()]
    found = ours(args.tool, args.runtime, args.model, [folder / "pages" / f"{t['page']}.ppm" for t in truth])
    work = folder / "tesseract"
    work.mkdir(exist_ok=True)
    sets = sorted({t["set"] for t in truth}) + ["all"]
    table = {s: {} for s in sets}
    seconds = []
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        segmented = list(pool.map(lambda t: tesseract_boxes(folder / "pages" / f"{t['page']}.png", work), truth))
    for t, tess in zip(truth, segmented):
        page = found[t["page"]]
        seconds.append(page["seconds"])
        for s in (t["set"], "all"):
            row = table[s]
            for name in classes.NAMES:
                true_boxes = [b[1:] for b in t["boxes"] if b[0] == name]
                pred = [e["box"] for e in page["elements"] if e["label"] == name]
                m, p, n = counts(pred, true_boxes)
                acc = row.setdefault(name, [0, 0, 0])
                acc[0] += m
                acc[1] += p
                acc[2] += n
            text_truth = [b[1:] for b in t["boxes"] if b[0] == "text"]
            like_truth = [b[1:] for b in t["boxes"] if b[0] in TEXT_LIKE]
            for kind in ("ocr_par", "ocr_carea"):
                recall = counts(tess[kind], text_truth)
                precision = counts(tess[kind], like_truth)
                acc = row.setdefault("tesseract " + kind, [0, 0, 0, 0])
                acc[0] += recall[0]
                acc[1] += recall[2]
                acc[2] += precision[0]
                acc[3] += precision[1]
    lines = []
    for s in sets:
        lines.append(f"\n{s} ({sum(1 for t in truth if s in (t['set'], 'all'))} pages):\n")
        lines.append("| class | true blocks | ours: precision | ours: recall | tesseract (ocr_par): precision | "
                     "tesseract (ocr_par): recall | tesseract (ocr_carea): recall |")
        lines.append("|---|---|---|---|---|---|---|")
        row = table[s]
        for name in classes.NAMES:
            m, p, n = row[name]
            if n == 0 and p == 0:
                continue
            prec = f"{m / p:.2f}" if p else "—"
            rec = f"{m / n:.2f}" if n else "—"
            tp = tr = tc = "—"
            if name == "text":
                par, area = row["tesseract ocr_par"], row["tesseract ocr_carea"]
                tr = f"{par[0] / max(par[1], 1):.2f}"
                tp = f"{par[2] / max(par[3], 1):.2f}"
                tc = f"{area[0] / max(area[1], 1):.2f}"
            elif name == "table":
                tp = tr = tc = "no class"
            lines.append(f"| {NAMES.get(name, name)} ({name}) | {n} | {prec} | {rec} | {tp} | {tr} | {tc} |")
    lines.append(f"\nLayout run time per page through the program (adapter, model and decoding): median "
                 f"{1000 * float(np.median(seconds)):.0f} ms over {len(seconds)} pages.")
    text = "\n".join(lines) + "\n"
    Path(args.markdown).write_text(text, encoding="utf-8")
    print(text)


if __name__ == "__main__":
    main()
