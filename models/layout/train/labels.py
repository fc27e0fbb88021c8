"""Boxes of a drawn document's blocks, read back from its PDF with mutool: the characters of
every block (found by the block's text colour, see docgen) from `mutool draw -F stext`, and the
pictures and rules from `mutool trace`. Boxes are in points with y downward."""

import re
import subprocess
import xml.etree.ElementTree as ET

import docgen


def _run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def _union(a, b):
    if a is None:
        return list(b)
    return [min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])]


def _groups(lines):
    """Lines of one block joined where they overlap across: a block that Writer continues in the
    next column falls apart into one box per column. The text reader splits a justified line at
    its wide spaces, so its words come as lines of their own, side by side: they are made one
    line first (a block's boxes in two columns never share a baseline)."""
    groups = []
    for line in sorted(_whole_lines(lines), key=lambda b: (b[1], b[0])):
        for g in groups:
            if line[0] < g[2] and g[0] < line[2] and line[1] - g[3] < 3 * (line[3] - line[1]):
                g[:] = _union(g, line)
                break
        else:
            groups.append(list(line))
    return groups


def _whole_lines(lines):
    """The lines of one block made one where they share a baseline: where they overlap up and down
    by more than half the shorter one's height."""
    whole = []
    for line in sorted(lines, key=lambda b: (b[1], b[0])):
        for w in whole:
            shared = min(line[3], w[3]) - max(line[1], w[1])
            if shared > 0.5 * min(line[3] - line[1], w[3] - w[1]):
                w[:] = _union(w, line)
                break
        else:
            whole.append(list(line))
    return whole


def char_boxes(pdf, bases):
    """Per page: {block id: [box, ...]} of the characters (blanks left out) whose colour holds an id,
    one box per column the block runs in."""
    pages = []
    root = ET.fromstring(_run("mutool", "draw", "-F", "stext", "-o", "-", str(pdf)))
    for page in root.iter("page"):
        lines = {}
        for line in page.iter("line"):
            boxes = {}
            for ch in line.iter("char"):
                if ch.get("c", " ").strip() == "":
                    continue
                colour = ch.get("color", "#000000")
                rgb = (int(colour[1:3], 16), int(colour[3:5], 16), int(colour[5:7], 16))
                for base in bases:
                    block_id = docgen.block_id_of(rgb, base)
                    if block_id:
                        q = [float(v) for v in ch.get("quad").split()]
                        box = [min(q[0::2]), min(q[1::2]), max(q[0::2]), max(q[1::2])]
                        boxes[block_id] = _union(boxes.get(block_id), box)
                        break
            for block_id, box in boxes.items():
                lines.setdefault(block_id, []).append(box)
        pages.append({block_id: _groups(ls) for block_id, ls in lines.items()})
    return pages


def _apply(matrix, x, y):
    a, b, c, d, e, f = matrix
    return a * x + c * y + e, b * x + d * y + f


def traced(pdf):
    """Per page: the boxes of drawn pictures in drawing order, and of stroked or filled paths, in
    points from the page's top left (the trace's own space, as that of the characters)."""
    out = []
    page = -1
    path_points = None
    matrix = None
    for line in _run("mutool", "trace", str(pdf)).splitlines():
        line = line.strip()
        if line.startswith("<page "):
            page += 1
            out.append({"images": [], "paths": []})
            continue
        if page < 0:
            continue
        if line.startswith("<fill_image"):
            m = [float(v) for v in re.search(r'transform="([^"]+)"', line).group(1).split()]
            corners = [_apply(m, x, y) for x, y in ((0, 0), (1, 0), (0, 1), (1, 1))]
            xs, ys = [p[0] for p in corners], [p[1] for p in corners]
            out[page]["images"].append([min(xs), min(ys), max(xs), max(ys)])
        elif line.startswith(("<stroke_path", "<fill_path")):
            matrix = [float(v) for v in re.search(r'transform="([^"]+)"', line).group(1).split()]
            path_points = []
        elif path_points is not None and line.startswith(("<moveto", "<lineto", "<curveto")):
            for x, y in re.findall(r'x\d?="([-\d.e]+)" y\d?="([-\d.e]+)"', line):
                px, py = _apply(matrix, float(x), float(y))
                path_points.append((px, py))
        elif path_points is not None and line.startswith(("</stroke_path", "</fill_path")):
            if path_points:
                xs, ys = [p[0] for p in path_points], [p[1] for p in path_points]
                out[page]["paths"].append([min(xs), min(ys), max(xs), max(ys)])
            path_points = None
    return out


def page_sizes(pdf):
    sizes = []
    for m in re.finditer(r"Page\s+\d+\s+size:\s+([\d.]+)\s+x\s+([\d.]+)", _run("pdfinfo", "-f", "1", "-l", "999",
                                                                               str(pdf))):
        sizes.append((float(m.group(1)), float(m.group(2))))
    return sizes


def overlaps(a, b, margin=0.0):
    return a[0] - margin < b[2] and b[0] - margin < a[2] and a[1] - margin < b[3] and b[1] - margin < a[3]


def table_box(text_box, paths, margin=8.0):
    """The table's text with the rules drawn around it and the shadings drawn under it."""
    box = list(text_box)
    near = [text_box[0] - margin, text_box[1] - margin, text_box[2] + margin, text_box[3] + margin]
    for p in paths:
        thin = (p[2] - p[0]) < 3 or (p[3] - p[1]) < 3
        within = p[0] >= near[0] - 40 and p[2] <= near[2] + 40 and p[1] >= near[1] and p[3] <= near[3]
        if within and (thin or overlaps(p, text_box)):
            box = _union(box, p)
    return box
