"""Mends the boxes of pages drawn before labels.py made the words of a justified line one line:
the first line of such a paragraph came back as one box per word, the first word's box grown
over the rest of the paragraph and the others lying within it. Here every box of a text class
that lies within another box of its class on the page is dropped, which gives what labels.py now
gives for the same documents (the pages themselves are the same: a document's pictures depend
on its seed alone) but where a paragraph's second line is shorter than its first: the words of
the first line beyond the second's end are not within the paragraph's box, and a box of the
listing no longer tells its block, so they stay (9 of the 32 word boxes of ten documents drawn
again). Pages drawn again by make_data.py need none of this.

    python3 join_fragments.py --data build/layout-model/data --out build/layout-model-v4/data

The listings of --data are written to --out with the boxes mended; --out/pages links to the
pictures of --data."""

import argparse
import json
import os
from pathlib import Path

import classes

TEXT_CLASSES = {classes.INDEX[name] for name in
                ("paragraph_title", "text", "number", "figure_title", "table_title", "doc_title", "header", "footer")}
SLACK = 0.5  # pixels of the 640-pixel frame: the boxes are rounded to hundredths, and turned with a skewed page


def within(inner, outer):
    return all(inner[k] >= outer[k] - SLACK for k in (1, 2)) and all(inner[k] <= outer[k] + SLACK for k in (3, 4))


def joined(boxes):
    """The page's boxes without those of a text class lying within another of their class."""
    kept = []
    for i, box in enumerate(boxes):
        inside = box[0] in TEXT_CLASSES and any(
            j != i and other[0] == box[0] and within(box, other) and not (within(other, box) and j > i)
            for j, other in enumerate(boxes))
        if not inside:
            kept.append(box)
    return kept


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    data, out = Path(args.data).resolve(), Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    if not (out / "pages").exists():
        os.symlink(data / "pages", out / "pages")
    dropped = total = 0
    for listing in sorted(data.glob("pages-*.jsonl")):
        lines = []
        for line in listing.read_text(encoding="utf-8").splitlines():
            entry = json.loads(line)
            boxes = joined(entry["boxes"])
            dropped += len(entry["boxes"]) - len(boxes)
            total += len(entry["boxes"])
            lines.append(json.dumps(dict(entry, boxes=boxes)))
        (out / listing.name).write_text("".join(l + "\n" for l in lines), encoding="utf-8")
    print(f"{dropped} of {total} boxes dropped as words of a line of a larger block")


if __name__ == "__main__":
    main()
