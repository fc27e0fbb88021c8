"""The program's start with and without the layout model: velkora-cmd answering one document_tabs,
five runs of each, alternating, over the default model folder and over a copy of it without the
layout model. The engines load beside the first command, so each run also waits, with its input
still open, until the log says every engine is loaded (or that layout is unavailable), and that
time is printed too. Prints every run and the medians in milliseconds.

    python3 startup_time.py --cmd build/main/apps/desktop/backend/velkora-cmd --models vendor/ocr
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

LAYOUT_LOADED = "разметка страницы: модель загружена"
LAYOUT_MISSING = "разметка страницы недоступна"
ENGINE_LINES = ("распознавание: модели загружены", "шрифты: набор загружен")


def run(cmd, models, home):
    """(ms to the answer, ms until every engine is loaded, whether the layout model loaded)."""
    env = dict(os.environ, VELKORA_OCR_DIR=str(models), XDG_DATA_HOME=str(home / "data"),
               XDG_CONFIG_HOME=str(home / "config"))
    started = time.perf_counter()
    program = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, env=env)
    program.stdin.write('{"cmd":"document_tabs","args":{}}\n')
    program.stdin.flush()
    answered, seen, loaded = None, set(), None
    for line in program.stdout:
        if line.startswith('{"ok"'):
            answered = time.perf_counter()
        for engine in ENGINE_LINES:
            if engine in line:
                seen.add(engine)
        if LAYOUT_LOADED in line or LAYOUT_MISSING in line:
            loaded = LAYOUT_LOADED in line
        if answered and loaded is not None and len(seen) == len(ENGINE_LINES):
            break
    ready = time.perf_counter()
    program.stdin.close()
    program.wait()
    assert answered and loaded is not None, "the program ended before its engines were loaded"
    return 1000 * (answered - started), 1000 * (ready - started), loaded


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmd", required=True)
    parser.add_argument("--models", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    models = Path(args.models).resolve()
    with tempfile.TemporaryDirectory() as tmp:
        home = Path(tmp)
        bare = home / "models"
        (bare / "ppocr").mkdir(parents=True)
        (bare / "libonnxruntime.so").symlink_to(models / "libonnxruntime.so")
        for f in (models / "ppocr").iterdir():
            if f.name != "pp-doclayout-l.onnx":
                (bare / "ppocr" / f.name).symlink_to(f)
        with_model, without = [], []
        for i in range(args.runs):
            answer, ready, loaded = run(args.cmd, models, home)
            assert loaded, "the layout model did not load"
            with_model.append((answer, ready))
            answer, ready, loaded = run(args.cmd, bare, home)
            assert not loaded
            without.append((answer, ready))
            print(f"run {i + 1}: with the layout model answered in {with_model[-1][0]:.0f} ms, engines loaded in "
                  f"{with_model[-1][1]:.0f} ms; without it {without[-1][0]:.0f} ms, {without[-1][1]:.0f} ms")
    for name, runs in (("with the layout model", with_model), ("without it", without)):
        print(f"median {name}: answered in {statistics.median(a for a, _ in runs):.0f} ms, "
              f"engines loaded in {statistics.median(r for _, r in runs):.0f} ms")

if __name__ == "__main__":
    main()
