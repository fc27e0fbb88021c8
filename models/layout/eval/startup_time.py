"""The program's start with and without the layout model: velkora-cmd answering one document_tabs,
five runs of each, alternating, over the default model folder and over a copy of it without the
layout model. Prints every run and the medians in milliseconds.

    python3 startup_time.py --cmd build/main/apps/desktop/backend/velkora-cmd --models vendor/ocr
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time
from pathlib import Path


def run(cmd, models, home):
    env = dict(os.environ, VELKORA_OCR_DIR=str(models), XDG_DATA_HOME=str(home / "data"),
               XDG_CONFIG_HOME=str(home / "config"))
    started = time.perf_counter()
    out = subprocess.run([cmd], input='{"cmd":"document_tabs","args":{}}\n', capture_output=True, text=True, env=env)
    took = time.perf_counter() - started
    assert '"ok"' in out.stdout, out.stdout + out.stderr
    return 1000 * took, "разметка страницы: модель загружена" in out.stderr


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
            ms, loaded = run(args.cmd, models, home)
            assert loaded, "the layout model did not load"
            with_model.append(ms)
            ms, loaded = run(args.cmd, bare, home)
            assert not loaded
            without.append(ms)
            print(f"run {i + 1}: with the layout model {with_model[-1]:.0f} ms, without {without[-1]:.0f} ms")
    print(f"median with the layout model {statistics.median(with_model):.0f} ms, "
          f"without {statistics.median(without):.0f} ms")


if __name__ == "__main__":
    main()
