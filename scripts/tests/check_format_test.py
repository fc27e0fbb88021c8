#!/usr/bin/env python3
"""scripts/check-format in a scratch repository with the tree's .clang-format: it refuses a badly
formatted line anywhere in a C++ file, committed or new, naming the file and line, and includes out
of the layers' order; it passes a formatted tree and leaves alone generated sources and other kinds
of file; it skips (77) outside a git work tree.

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

# Formatted as .clang-format writes it, its includes in the layers' order.
FORMATTED = """#include "velkora-documents/sample.hpp"

#include <unistd.h>

#include <string>

#include <fmt/format.h>

#include "velkora-pdf/document.hpp"
#include "velkora-app-base/log.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-work/jobs.hpp"
#include "velkora-app/state.hpp"

namespace sample {

int twice(int value) { return value * 2; }

}  // namespace sample
"""


def run(*args: str, cwd: Path) -> subprocess.CompletedProcess:
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)


def repository(name: str, source: str = FORMATTED) -> Path:
    repo = scratch / name
    shutil.rmtree(repo, ignore_errors=True)
    (repo / "src").mkdir(parents=True)
    shutil.copy(root / ".clang-format", repo / ".clang-format")
    (repo / "src" / "sample.cpp").write_text(source)
    run("git", "init", "-q", "-b", "main", cwd=repo)
    run("git", "add", "-A", cwd=repo)
    run("git", "commit", "-q", "-m", "start", cwd=repo)
    return repo


def expect(name: str, repo: Path, status: int, named: list[str] = (), unnamed: list[str] = (),
           outside: bool = False) -> None:
    # Outside: git may not look above the scratch folder for a work tree.
    extra = {"GIT_CEILING_DIRECTORIES": str(scratch)} if outside else {}
    result = subprocess.run(["/usr/bin/python3", str(check)], cwd=repo, env=dict(env, **extra),
                            capture_output=True, text=True)
    out = result.stdout + result.stderr
    if result.returncode != status:
        failures.append(f"{name}: exit {result.returncode}, not {status}:\n{out}")
    for text in named:
        if text not in out:
            failures.append(f"{name}: {text!r} not named:\n{out}")
    for text in unnamed:
        if text in out:
            failures.append(f"{name}: {text!r} named, though it is not to be checked:\n{out}")


# A formatted tree passes.
expect("formatted tree", repository("formatted"), 0)

# An unformatted line of a committed file is refused at its line, though no change touches it.
repo = repository("committed-line", FORMATTED.replace("int twice(int value) { return value * 2; }",
                                                      "int twice(int value){return value*2;}"))
expect("committed unformatted line", repo, 1, named=["src/sample.cpp:17:"])

# Includes out of the layers' order: the app layer's before the documents layer's, a component's
# after a layer's, a system header after the standard library's.
for name, old, new in [
    ("layers out of order", '#include "velkora-documents/services.hpp"\n#include "velkora-work/jobs.hpp"\n#include "velkora-app/state.hpp"\n',
     '#include "velkora-app/state.hpp"\n#include "velkora-documents/services.hpp"\n#include "velkora-work/jobs.hpp"\n'),
    ("component after a layer", '#include "velkora-pdf/document.hpp"\n#include "velkora-app-base/log.hpp"\n',
     '#include "velkora-app-base/log.hpp"\n#include "velkora-pdf/document.hpp"\n'),
    ("system after the standard library", "#include <unistd.h>\n\n#include <string>\n",
     "#include <string>\n#include <unistd.h>\n"),
]:
    expect(name, repository(name.replace(" ", "-"), FORMATTED.replace(old, new)), 1, named=["src/sample.cpp:"])

# A new file is checked whole; a generated one and other kinds of file are not checked.
repo = repository("new-files")
(repo / "src" / "fresh.hpp").write_text("#pragma once\nint  fresh = 1;\n")
(repo / "src" / "generated").mkdir()
(repo / "src" / "generated" / "table.hpp").write_text("#pragma once\nint  table = 1;\n")
(repo / "src" / "notes.txt").write_text("int  notes = 1;\n")
expect("new files", repo, 1, named=["src/fresh.hpp:2:"], unnamed=["table.hpp", "notes.txt", "sample.cpp"])

# Outside a git work tree the check says so and skips.
bare = scratch / "no-tree"
shutil.rmtree(bare, ignore_errors=True)
bare.mkdir(parents=True)
shutil.copy(root / ".clang-format", bare / ".clang-format")
expect("no work tree", bare, 77, named=["not a git work tree"], outside=True)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
