"""Makes the training pages: documents of docgen drawn by reportlab or written as Writer documents
and converted by Writer, labelled from their PDFs (labels.py), rendered by pdftoppm at 150 to 300
dpi, degraded (degrade.py) and scaled to the detector's 640 x 640 input as the program scales them.

    python3 make_data.py --out DIR --stream train --documents 1500 --workers 3
    python3 make_data.py --out DIR --stream packed --mix packed --producer writer --documents 200

--mix draws documents of one of docgen.MIXES (paragraphs set close, or many captioned figures);
--names draws again only the documents named in a file, as they were drawn first.

Each document comes from the seed (stream, index) alone, so a stopped run picks up where it was:
documents whose pages are already listed are skipped. DIR/pages.jsonl lists every page: its
picture and its boxes [class, x0, y0, x1, y1] in the 640 x 640 frame."""

import argparse
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import traceback
from pathlib import Path

from PIL import Image

import classes
import degrade
import docgen
import docx_producer
import labels
import rl_producer

SIZE = classes.INPUT_SIZE


def _page_boxes(doc, page_chars, page_trace, placed, picture_kinds, picture_cursor, page_index):
    """[class name, box in points] of one page."""
    kinds = {b["id"]: b for b in doc.blocks}
    furniture = {doc.header_id: "header", doc.footer_id: "footer", doc.number_id: "number"}
    out = []
    tables = {}
    for block_id, groups in page_chars.items():
        if block_id in furniture:
            out += [(furniture[block_id], g) for g in groups]
            continue
        block = kinds.get(block_id)
        if block is None:
            continue
        kind = block["kind"]
        if kind == "table":
            box = groups[0]
            for g in groups[1:]:
                box = labels._union(box, g)
            tables[block_id] = (block, box)
        elif kind == "signature":
            out += [("text", g) for g in groups]
        else:
            out += [(kind, g) for g in groups]
    for page, block_id, kind, box in placed:
        if page != page_index:
            continue
        if kind == "table":
            block, text = tables.pop(block_id, (None, box))
            out.append(("table", labels._union(text, box)))
        elif kind == "table-text":
            pass
        else:
            out.append((kind, list(box)))
    for block_id, (block, box) in tables.items():
        if page_trace is not None and block["ruled"] != "none":
            box = labels.table_box(box, page_trace["paths"])
        out.append(("table", box))
    if page_trace is not None:
        for box in page_trace["images"]:
            if picture_cursor[0] >= len(picture_kinds):
                raise ValueError("more pictures drawn than placed")
            kind = picture_kinds[picture_cursor[0]]
            picture_cursor[0] += 1
            if kind is not None:
                out.append((kind, box))
    return out


def _render_pages(pdf, dpi, grey, tmp):
    prefix = Path(tmp) / "page"
    for old in Path(tmp).glob("page*"):
        old.unlink()
    subprocess.run(["pdftoppm", "-r", str(dpi)] + (["-gray"] if grey else []) + [str(pdf), str(prefix)],
                   check=True, capture_output=True)
    return sorted(Path(tmp).glob("page*"), key=lambda p: int(p.stem.split("-")[-1]))


def label_pdf(doc, pdf, placed, picture_kinds):
    """[(page size in points, [class, box])] for every page of the PDF."""
    s = doc.style
    sizes = labels.page_sizes(pdf)
    chars = labels.char_boxes(pdf, [s["ink"], s["heading_ink"]] + s.get("extra_inks", []))
    trace = labels.traced(pdf) if picture_kinds is not None else [None] * len(sizes)
    cursor = [0]
    pages = []
    for i, size in enumerate(sizes):
        boxes = _page_boxes(doc, chars[i] if i < len(chars) else {}, trace[i], placed, picture_kinds or [], cursor, i)
        pages.append((size, boxes))
    if picture_kinds is not None and cursor[0] != len(picture_kinds):
        raise ValueError(f"{len(picture_kinds)} pictures placed, {cursor[0]} drawn")
    return pages


def scale_page(img, boxes_pt, size_pt, dpi):
    """Boxes to the picture's pixels."""
    k = dpi / 72.0
    return [[c, x0 * k, y0 * k, x1 * k, y1 * k] for c, (x0, y0, x1, y1) in boxes_pt]


def degraded_pages(pdf, pages, rng, tmp, dpi=None, grey=None, clean=None):
    """(picture, [class, x0, y0, x1, y1] in its pixels) of every page, rendered and degraded."""
    dpi = dpi or rng.choice([150, 200, 200, 240, 300, 300])
    grey = rng.random() < 0.75 if grey is None else grey
    files = _render_pages(pdf, dpi, grey, tmp)
    for (size, boxes_pt), file in zip(pages, files):
        with Image.open(file) as img:
            img.load()
        boxes = scale_page(img, boxes_pt, size, dpi)
        yield degrade.degrade(img, boxes, rng, clean=rng.random() < 0.1 if clean is None else clean)


def write_pages(pdf, doc, pages, rng, out, name, tmp):
    entries = []
    dpi = rng.choice([150, 200, 200, 240, 300, 300])
    for k, (img, boxes) in enumerate(degraded_pages(pdf, pages, rng, tmp, dpi)):
        w, h = img.size
        img = img.resize((SIZE, SIZE), Image.BICUBIC)
        kept = []
        for c, x0, y0, x1, y1 in boxes:
            x0, x1 = max(0.0, x0 * SIZE / w), min(SIZE, x1 * SIZE / w)
            y0, y1 = max(0.0, y0 * SIZE / h), min(SIZE, y1 * SIZE / h)
            if x1 - x0 >= 1 and y1 - y0 >= 1:
                kept.append([classes.INDEX[c], round(x0, 2), round(y0, 2), round(x1, 2), round(y1, 2)])
        picture = f"{name}-{k + 1}.png"
        img.save(out / "pages" / picture, compress_level=1)
        entries.append({"file": picture, "boxes": kept, "dpi": dpi})
    return entries


def _convert(docx_files, outdir, profile):
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                    "--outdir", str(outdir)] + [str(f) for f in docx_files],
                   check=True, capture_output=True, timeout=600)


def worker(args, index_list, worker_id):
    words = docgen.Words()
    out = Path(args.out)
    profile = Path(tempfile.mkdtemp(prefix=f"lo-profile-{worker_id}-"))
    listing = open(out / f"pages-{worker_id}.jsonl", "a", encoding="utf-8")
    families = docgen.HELDOUT_FAMILIES if args.families == "heldout" else docgen.FAMILIES
    batch = []

    def flush_docx():
        if not batch:
            return
        tmp = Path(batch[0][3]).parent.parent / "converted"
        tmp.mkdir(exist_ok=True)
        try:
            _convert([b[3] for b in batch], tmp, profile)
        except Exception:
            traceback.print_exc()
        for name, doc, kinds, docx_path, rng in batch:
            pdf = tmp / f"{name}.pdf"
            try:
                pages = label_pdf(doc, pdf, [], kinds)
                for e in write_pages(pdf, doc, pages, rng, out, name, tmp):
                    listing.write(json.dumps(dict(e, source="writer", document=name)) + "\n")
                if args.keep_pdf:
                    shutil.copy(pdf, out / "pdf" / f"{name}.pdf")
                pdf.unlink()
            except Exception as error:
                print(f"{name}: skipped: {error}", file=sys.stderr)
        listing.flush()
        batch.clear()

    work = Path(tempfile.mkdtemp(prefix=f"layout-data-{worker_id}-"))
    for index in index_list:
        rng = docgen.document_seed(args.stream, index)
        style = docgen.make_style(rng, families)
        producer = args.producer if args.producer != "both" else ("reportlab" if rng.random() < 0.5 else "writer")
        if args.columns:
            style["columns"] = args.columns
        if args.heading_styles == "writer":
            style["heading_styles"] = "writer"
            style["extra_inks"] = docx_producer.BUILTIN_HEADING_INKS
        mix = docgen.MIXES.get(args.mix)
        if mix is not None:
            style = docgen.mixed_style(style, mix)
        doc = docgen.make_document(rng, words, style, pages_hint=rng.choice([1, 2, 2, 3]), mix=mix)
        name = f"{args.stream}-{index:06d}"
        try:
            if producer == "reportlab":
                pdf = work / f"{name}.pdf"
                placed = rl_producer.produce(doc, words, pdf, rng)
                pages = label_pdf(doc, pdf, placed, None)
                for e in write_pages(pdf, doc, pages, rng, out, name, work):
                    listing.write(json.dumps(dict(e, source="reportlab", document=name)) + "\n")
                if args.keep_pdf:
                    shutil.copy(pdf, out / "pdf" / f"{name}.pdf")
                listing.flush()
                pdf.unlink()
            else:
                sub = work / name
                sub.mkdir(exist_ok=True)
                docx_path = sub / f"{name}.docx"
                kinds = docx_producer.produce(doc, words, docx_path, sub, rng)
                batch.append((name, doc, kinds, docx_path, rng))
                if len(batch) >= 6:
                    flush_docx()
                    for d in work.iterdir():
                        if d.is_dir():
                            shutil.rmtree(d, ignore_errors=True)
        except Exception as error:
            print(f"{name}: skipped: {error}", file=sys.stderr)
            traceback.print_exc()
    flush_docx()
    listing.close()
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(profile, ignore_errors=True)


def named_indexes(path, stream):
    """The indexes of the documents of `stream` named in the file, in its order."""
    prefix = f"{stream}-"
    return [int(name[len(prefix):]) for name in path.read_text(encoding="utf-8").split()
            if name.startswith(prefix) and name[len(prefix):].isdigit()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--stream", default="train")
    parser.add_argument("--documents", type=int, default=1000)
    parser.add_argument("--start", type=int, default=0)
    parser.add_argument("--workers", type=int, default=3)
    parser.add_argument("--producer", default="both", choices=["both", "reportlab", "writer"])
    parser.add_argument("--families", default="train", choices=["train", "heldout"])
    parser.add_argument("--columns", type=int, default=0)
    parser.add_argument("--keep-pdf", action="store_true")
    parser.add_argument("--heading-styles", default="own", choices=["own", "writer"],
                        help="Writer documents: headings formatted by hand (own) or in Writer's heading styles")
    parser.add_argument("--mix", default="plain", choices=["plain"] + sorted(docgen.MIXES),
                        help="the shares of block kinds and their spacing (docgen.MIXES)")
    parser.add_argument("--names", help="a file of document names (STREAM-INDEX, one a line): draw those of "
                                        "--stream only, whatever --start and --documents say")
    args = parser.parse_args()
    out = Path(args.out)
    (out / "pages").mkdir(parents=True, exist_ok=True)
    (out / "pdf").mkdir(exist_ok=True)
    done = set()
    for listing in out.glob("pages-*.jsonl"):
        for line in listing.read_text(encoding="utf-8").splitlines():
            done.add(json.loads(line)["document"])
    indexes = range(args.start, args.start + args.documents)
    if args.names:
        indexes = named_indexes(Path(args.names), args.stream)
    todo = [i for i in indexes if f"{args.stream}-{i:06d}" not in done]
    processes = []
    for w in range(args.workers):
        p = multiprocessing.Process(target=worker, args=(args, todo[w::args.workers], f"{args.stream}-{w}"))
        p.start()
        processes.append(p)
    for p in processes:
        p.join()


if __name__ == "__main__":
    main()
