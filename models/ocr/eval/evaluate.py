#!/usr/bin/python3
"""Scores page recognition on the pages of make_pages.py against their known text: character
error rate (edit distance over the page text with white space folded, divided by its length) and
word accuracy (share of the known words, as a multiset, found among the recognised ones).

Recognisers: the program's OCR pipeline as its engine builds it (ostrel-ocr-read, the same
detector, crops, recogniser and decoding, over the page picture), the program through velkora-cmd
(open the page as a scanned PDF, wait for its recognition, read the page's words, save it and
count the recognised words that pdftotext reads whole from the saved file), and tesseract -l rus
as the outside peer. Pages turned by 2.2° ("-tilt") get a table of their own.

    evaluate.py --pages build/model/eval --ocr-dir vendor/ocr \
        --pipeline build/main/components/ostrel-ocr/ostrel-ocr-read \
        [--cmd build/main/apps/desktop/backend/velkora-cmd] \
        [--threads 1] [--markdown table.md]
"""

import argparse
import collections
import glob
import html
import json
import os
import queue
import re
import subprocess
import sys
import threading
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_TIMEOUT = 300


def fold(text):
    return " ".join(text.split())


def edit_distance(a, b):
    """Levenshtein distance, one numpy row per character of a."""
    if not a or not b:
        return max(len(a), len(b))
    bb = np.array([ord(c) for c in b])
    row = np.arange(len(b) + 1)
    idx = np.arange(len(b) + 1)
    for i, ca in enumerate(a, 1):
        sub = row[:-1] + (bb != ord(ca))
        best = np.empty_like(row)
        best[0] = i
        best[1:] = np.minimum(row[1:] + 1, sub)
        row = np.minimum.accumulate(best - idx) + idx
    return int(row[-1])


def words(text):
    return re.findall(r"\w+", text)


def score(got, truth):
    got, truth = fold(got), fold(truth)
    cer = edit_distance(got, truth) / max(1, len(truth))
    want, have = collections.Counter(words(truth)), collections.Counter(words(got))
    found = sum(min(n, have[w]) for w, n in want.items())
    return cer, found / max(1, sum(want.values()))


def tesseract(path, threads):
    env = dict(os.environ, OMP_THREAD_LIMIT=str(threads))
    return subprocess.run(["tesseract", path, "stdout", "-l", "rus"], check=True, env=env,
                          capture_output=True, text=True).stdout


class Pipeline:
    """The program's pipeline over one page picture, through ostrel-ocr-read."""

    def __init__(self, tool, ocr_dir):
        self.tool, self.ocr_dir = tool, ocr_dir

    def page_text(self, path):
        done = subprocess.run([self.tool, self.ocr_dir, path], capture_output=True, text=True)
        lines = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
        if not lines:
            raise RuntimeError(f"ostrel-ocr-read: {done.stderr.strip()}")
        if "error" in lines[0]:
            raise RuntimeError(f"ostrel-ocr-read: {lines[0]['error']}")
        return lines[0]["text"]


class Program:
    """One velkora-cmd process; each page is opened as a scanned PDF and recognised."""

    def __init__(self, cmd, ocr_dir, work):
        env = dict(os.environ)
        if ocr_dir:
            env["VELKORA_OCR_DIR"] = ocr_dir
        self.work = work
        self.layers = {}
        self.proc = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, env=env)
        # Lines are read on a thread of their own, so a wait for an event can time out.
        self.lines = queue.Queue()
        threading.Thread(target=self._pump, daemon=True).start()

    def _pump(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put("")  # the end of the output

    def _read(self, timeout=PAGE_TIMEOUT):
        """The next line of velkora-cmd; events are kept, a reply is returned, None for an event."""
        try:
            line = self.lines.get(timeout=max(0.1, timeout))
        except queue.Empty:
            raise RuntimeError("velkora-cmd did not answer in time") from None
        if not line:
            raise RuntimeError("velkora-cmd ended")
        msg = json.loads(line)
        if "event" in msg:
            self.events.append(msg)
            return None
        if "err" in msg:
            raise RuntimeError(str(msg["err"]))
        return msg

    def _send(self, cmd, **args):
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args}, ensure_ascii=False) + "\n")
        self.proc.stdin.flush()
        while (reply := self._read()) is None:
            pass
        return reply.get("ok")

    def _wait_recognised(self):
        deadline = time.time() + PAGE_TIMEOUT
        while not any(e["event"] == "ocr-progress" and e["payload"].get("finished") for e in self.events):
            if time.time() > deadline:
                raise RuntimeError("no recognition finished within the time limit")
            self._read(deadline - time.time())
        errors = [e["payload"]["error"] for e in self.events
                  if e["event"] == "ocr-progress" and e["payload"].get("error")]
        if errors:
            raise RuntimeError(errors[0])

    def page_text(self, path):
        pdf = os.path.join(self.work, os.path.basename(path)[:-4] + ".pdf")
        subprocess.run(["img2pdf", "--pagesize", "A4", "--imgsize", "A4", "-o", pdf, path], check=True)
        self.events = []
        opened = self._send("open_document", path=os.path.abspath(pdf))
        ocr = opened.get("ocr", {}) if isinstance(opened, dict) else {}
        if ocr.get("unavailable"):
            self._send("close_document", id=opened["id"])
            raise RuntimeError(ocr["unavailable"])
        if ocr.get("error"):
            raise RuntimeError(ocr["error"])
        if ocr.get("pagesToRecognize") == []:
            raise RuntimeError("the page was not taken for a scan")
        self._wait_recognised()
        words = [word["text"] for word in self._send("page_text", page=0)]
        # The saved text layer, as other programs read it.
        saved = pdf[:-4] + ".layer.pdf"
        self._send("save_as", path=os.path.abspath(saved))
        self.layers[path] = layer_coverage(words, saved)
        self._send("close_document", id=opened["id"])
        return " ".join(words)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


PDFTOTEXT_MODES = {"pdftotext": [], "pdftotext -raw": ["-raw"], "pdftotext -bbox": ["-bbox"]}


def pdftotext_words(pdf, options):
    out = subprocess.run(["pdftotext", "-q", *options, pdf, "-"], check=True, capture_output=True,
                         text=True).stdout
    if "-bbox" in options:
        return [html.unescape(w) for w in re.findall(r"<word [^>]*>([^<]*)</word>", out)]
    return out.split()


def layer_coverage(words, pdf):
    """The share of the recognised words (a multiset) that pdftotext reads whole from the saved
    file, in its reading order, in content order and as boxed words."""
    want = collections.Counter(words)
    shares = {}
    for mode, options in PDFTOTEXT_MODES.items():
        have = collections.Counter(pdftotext_words(pdf, options))
        shares[mode] = sum(min(n, have[w]) for w, n in want.items()) / max(1, len(words))
    return shares


def layer_markdown(layers):
    head = "| page | " + " | ".join(PDFTOTEXT_MODES) + " |"
    lines = [head, "|" + "---|" * (1 + len(PDFTOTEXT_MODES))]
    for path, shares in sorted(layers.items()):
        name = os.path.basename(path)[:-4]
        lines.append(f"| {name} | " + " | ".join(f"{100 * shares[m]:.1f} %" for m in PDFTOTEXT_MODES) + " |")
    means = [np.mean([s[m] for s in layers.values()]) for m in PDFTOTEXT_MODES]
    lines.append("| mean | " + " | ".join(f"**{100 * m:.1f} %**" for m in means) + " |")
    return "\n".join(lines)


def markdown(rows, engines):
    head = "| page | " + " | ".join(f"{e} CER | {e} words" for e in engines) + " |"
    lines = [head, "|" + "---|" * (1 + 2 * len(engines))]
    for page, results in rows:
        cells = []
        for e in engines:
            r = results.get(e)
            cells += [f"{100 * r[0]:.2f} %", f"{100 * r[1]:.1f} %"] if r else ["—", "—"]
        lines.append(f"| {page} | " + " | ".join(cells) + " |")
    cells = []
    for e in engines:
        got = [res[e] for _, res in rows if res.get(e)]
        cells += ([f"**{100 * np.mean([g[0] for g in got]):.2f} %**",
                   f"**{100 * np.mean([g[1] for g in got]):.1f} %**"] if got else ["—", "—"])
    lines.append("| mean | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", required=True)
    parser.add_argument("--pipeline", help="ostrel-ocr-read, the program's pipeline over a picture")
    parser.add_argument("--cmd")
    parser.add_argument("--ocr-dir", help="model folder handed to the program (VELKORA_OCR_DIR)")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--only", default="", help="evaluate only pages whose name has this text")
    parser.add_argument("--markdown")
    parser.add_argument("--no-peer", action="store_true", help="leave tesseract out")
    args = parser.parse_args()

    pictures = sorted(p for p in glob.glob(os.path.join(args.pages, "*-p*-*-*.png")) if args.only in p)
    engines = {"tesseract": None}
    if args.no_peer:
        del engines["tesseract"]
    notes = []
    if args.pipeline:
        engines["pipeline"] = Pipeline(args.pipeline, args.ocr_dir).page_text
    if args.cmd:
        try:
            program = Program(args.cmd, args.ocr_dir, args.pages)
            program.page_text(pictures[0])
            program.layers.clear()
            engines["velkora-cmd"] = program.page_text
        except (RuntimeError, OSError, json.JSONDecodeError) as e:
            notes.append(f"velkora-cmd: recognition unavailable ({e})")

    def cached_peer(path):
        """tesseract's text and time of a page, kept beside it: the peer does not change."""
        cache = path[:-4] + ".tesseract.json"
        if os.path.exists(cache) and os.path.getmtime(cache) > os.path.getmtime(path):
            with open(cache, encoding="utf-8") as f:
                saved = json.load(f)
            return saved["text"], saved["seconds"]
        started = time.time()
        text = tesseract(path, args.threads)
        saved = {"text": text, "seconds": time.time() - started}
        with open(cache, "w", encoding="utf-8") as f:
            json.dump(saved, f, ensure_ascii=False)
        return saved["text"], saved["seconds"]

    rows, seconds = [], collections.defaultdict(float)
    for path in pictures:
        name = os.path.basename(path)[:-4]
        truth_path = re.sub(r"-\d+-[a-z]+\.png$", ".txt", path)
        with open(truth_path, encoding="utf-8") as f:
            truth = f.read()
        results = {}
        for engine, run in engines.items():
            if engine == "tesseract":
                got, took = cached_peer(path)
            else:
                started = time.time()
                got = run(path)
                took = time.time() - started
            seconds[engine] += took
            results[engine] = score(got, truth)
            with open(os.path.join(args.pages, f"{name}.{engine}.txt"), "w", encoding="utf-8") as f:
                f.write(got)
        rows.append((name, results))
        print(name, "  ".join(f"{e}: CER {100 * r[0]:.2f} % words {100 * r[1]:.1f} %"
                              for e, r in results.items()), flush=True)
    level = [row for row in rows if not row[0].endswith("-tilt")]
    tilted = [row for row in rows if row[0].endswith("-tilt")]
    table = markdown(level, list(engines))
    timing = ", ".join(f"{e} {seconds[e] / max(1, len(rows)):.2f} s/page" for e in engines)
    report = f"{table}\n\nMean time per page with {args.threads} thread(s): {timing}.\n"
    if tilted:
        report += f"\nPages turned by 2.2°:\n\n{markdown(tilted, list(engines))}\n"
    if "velkora-cmd" in engines and program.layers:
        report += ("\nRecognised words that pdftotext reads whole from the file velkora-cmd saved:\n\n"
                   f"{layer_markdown(program.layers)}\n")
    report += "".join(f"\n{n}\n" for n in notes)
    print(report)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
