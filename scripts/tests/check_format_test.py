#!/usr/bin/env python3
"""scripts/check-format in a scratch repository with the tree's .clang-format: it refuses a badly
formatted line that a change adds or edits, and a new file's, naming the file and line; it leaves
alone the lines a change does not touch and generated sources; it skips (77) without a base.

    check_format_test.py <source root> <scratch folder>      # CLANG_FORMAT as for the check
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

root, scratch = Path(sys.argv[1]), Path(sys.argv[2])
check = root / "scripts" / "check-format"
env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.org",
           GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.org", GIT_CONFIG_GLOBAL="/dev/null")
failures = []

# Formatted as .clang-format writes it, but for one old line that no change below touches.
OLD = """#include <string>

namespace sample {

int  untouched_and_unformatted = 1;

int twice(int value) { return value * 2; }

}  // namespace sample
"""


def run(*args: str, cwd: Path) -> subprocess.CompletedProcess:
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)


def repository(name: str, with_main: bool = True) -> Path:
    repo = scratch / name
    shutil.rmtree(repo, ignore_errors=True)
    (repo / "src").mkdir(parents=True)
    shutil.copy(root / ".clang-format", repo / ".clang-format")
    (repo / "src" / "sample.cpp").write_text(OLD)
    run("git", "init", "-q", "-b", "main" if with_main else "trunk", cwd=repo)
    run("git", "add", "-A", cwd=repo)
    run("git", "commit", "-q", "-m", "start", cwd=repo)
    run("git", "checkout", "-q", "-b", "change", cwd=repo)
    return repo


def expect(name: str, repo: Path, status: int, named: list[str] = (), unnamed: list[str] = ()) -> None:
    result = run("/usr/bin/python3", str(check), cwd=repo)
    out = result.stdout + result.stderr
    if result.returncode != status:
        failures.append(f"{name}: exit {result.returncode}, not {status}:\n{out}")
    for text in named:
        if text not in out:
            failures.append(f"{name}: {text!r} not named:\n{out}")
    for text in unnamed:
        if text in out:
            failures.append(f"{name}: {text!r} named, though the change does not touch it:\n{out}")


# A formatted addition passes beside the old unformatted line.
repo = repository("formatted-addition")
(repo / "src" / "sample.cpp").write_text(OLD.replace("}  // namespace sample",
                                                     "int thrice(int value) { return value * 3; }\n\n}  // namespace sample"))
expect("formatted addition", repo, 0, unnamed=["sample.cpp:5:"])

# An unformatted addition, committed or not, is refused at its line, and only there.
repo = repository("unformatted-addition")
(repo / "src" / "sample.cpp").write_text(OLD.replace("}  // namespace sample",
                                                     "int thrice(int value){return value*3;}\n\n}  // namespace sample"))
expect("unformatted addition", repo, 1, named=["src/sample.cpp:9:"], unnamed=["sample.cpp:5:"])
run("git", "commit", "-q", "-am", "thrice", cwd=repo)
expect("unformatted addition, committed", repo, 1, named=["src/sample.cpp:9:"])

# Editing the old unformatted line makes it the change's.
repo = repository("edited-line")
(repo / "src" / "sample.cpp").write_text(OLD.replace("int  untouched_and_unformatted = 1;",
                                                     "int  untouched_and_unformatted = 2;"))
expect("edited line", repo, 1, named=["src/sample.cpp:5:"])

# A new file is checked whole, a generated one not at all, other kinds of file not at all.
repo = repository("new-files")
(repo / "src" / "fresh.hpp").write_text("#pragma once\nint  fresh = 1;\n")
(repo / "src" / "generated").mkdir()
(repo / "src" / "generated" / "table.hpp").write_text("#pragma once\nint  table = 1;\n")
(repo / "src" / "notes.txt").write_text("int  notes = 1;\n")
expect("new files", repo, 1, named=["src/fresh.hpp:2:"], unnamed=["table.hpp", "notes.txt"])

# Without a base to compare with the check says so and skips.
repo = repository("no-main", with_main=False)
expect("no base", repo, 77, named=["nothing to compare with"])

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
