"""Puts together the pages of a run from pages drawn before and pages drawn since: every document
drawn again (make_data.py --names, with the labels of labels.py as it is now) takes the place of
its old pages, and the documents of new streams are added. A document drawn again gives the same
pictures (they depend on its seed alone); only its boxes may differ.

    python3 merge_drawn.py --base build/layout-model-v4/data --writer-names build/layout-model-v5/writer.txt
    python3 merge_drawn.py --base build/layout-model-v4/data --drawn build/layout-model-v5/drawn \\
        --out build/layout-model-v5/data

The first form lists the Writer documents of --base (for make_data.py --names); the second writes
--out/pages-base.jsonl and --out/pages-drawn.jsonl, each replaced whole, so it may run again while
training reads them, and links every listed picture in --out/pages."""

import argparse
import json
import os
from pathlib import Path


def entries(data):
    """The listed pages of a folder of make_data.py, but for a line still being written."""
    for listing in sorted(Path(data).glob("pages-*.jsonl")):
        for line in listing.read_text(encoding="utf-8").splitlines():
            try:
                yield json.loads(line)
            except json.JSONDecodeError:
                continue


def link(pages, name, target):
    path = pages / name
    if os.path.lexists(path):
        if os.readlink(path) == str(target):
            return
        path.unlink()
    os.symlink(target, path)


def write_listing(path, listed):
    scratch = path.with_name(f".{path.name}.tmp")
    scratch.write_text("".join(json.dumps(e) + "\n" for e in listed), encoding="utf-8")
    os.replace(scratch, path)


def merge(base, drawn, out):
    (out / "pages").mkdir(parents=True, exist_ok=True)
    new = list(entries(drawn))
    replaced = {e["document"] for e in new}
    old = [e for e in entries(base) if e["document"] not in replaced]
    base_pictures, drawn_pictures = (Path(base) / "pages").resolve(), (Path(drawn) / "pages").resolve()
    for e in old:
        link(out / "pages", e["file"], base_pictures / e["file"])
    for e in new:
        link(out / "pages", e["file"], drawn_pictures / e["file"])
    write_listing(out / "pages-base.jsonl", old)
    write_listing(out / "pages-drawn.jsonl", new)
    print(f"{len(old)} pages kept, {len(new)} pages of {len(replaced)} documents drawn since")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--base", required=True, help="a folder of pages drawn before")
    parser.add_argument("--drawn", help="a folder of make_data.py with the documents drawn since")
    parser.add_argument("--out", help="the folder to put them together in")
    parser.add_argument("--writer-names", help="write the names of the Writer documents of --base here")
    args = parser.parse_args()
    if args.writer_names:
        names = sorted({e["document"] for e in entries(args.base) if e["source"] == "writer"})
        Path(args.writer_names).write_text("".join(n + "\n" for n in names), encoding="utf-8")
        print(f"{len(names)} Writer documents")
    if args.drawn and args.out:
        merge(args.base, Path(args.drawn), Path(args.out))
    elif not args.writer_names:
        parser.error("give --writer-names, or --drawn and --out")


if __name__ == "__main__":
    main()
