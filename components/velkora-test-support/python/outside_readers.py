"""What outside readers say about a PDF file the program wrote, for the tests written in Python.

The twin of velkora-test-support/outside_readers.hpp: pdftotext (its default layout mode),
pdftoppm and mutool draw read every page and print what they stumble over in the content, and
qpdf --check reads the file's structure, which does not include page content. Complaints the
original file gives as well do not count; lines are matched with their numbers left out, as many
times as the original gives them.
"""

import collections
import os
import re
import subprocess
import threading

_known = {}
_known_lock = threading.Lock()


# What a reader says about itself on every run, not about the file.
_READER_NOTICES = {'warning: ICC support is not available'}


def _lines(reader, text):
    return [(reader, line) for line in text.splitlines() if line.strip() and line not in _READER_NOTICES]


def _reader(reader, arguments):
    run = subprocess.run(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                         errors='replace')
    out = _lines(reader, run.stderr)
    if run.returncode != 0:
        out.append((reader, f'ended with {run.returncode}'))
    return out


def _qpdf(arguments, path):
    run = subprocess.run(arguments, capture_output=True, text=True, errors='replace')
    report = run.stdout + run.stderr
    if run.returncode == 0 and 'WARNING' not in report:
        return []
    # The lines name the file checked: left out, so that they match the original's.
    out = [('qpdf', line.replace(path, 'FILE')) for line in report.splitlines() if 'WARNING' in line or 'rror' in line]
    out.append(('qpdf', f'--check ended with {run.returncode}'))
    return out


def _all(path, password):
    poppler = ['-upw', password] if password else []
    mutool = ['-p', password] if password else []
    qpdf = [f'--password={password}'] if password else []
    jobs = [lambda: _reader('pdftotext', ['pdftotext', *poppler, path, '/dev/null']),
            lambda: _reader('pdftoppm', ['pdftoppm', '-r', '72', *poppler, path]),
            lambda: _reader('mutool', ['mutool', 'draw', '-q', '-r', '36', '-F', 'pgm', '-o', '/dev/null',
                                       *mutool, path]),
            lambda: _qpdf(['qpdf', '--check', *qpdf, path], path)]
    results = [None] * len(jobs)

    def run(i):
        results[i] = jobs[i]()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(jobs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    order = [3, 0, 1, 2]  # qpdf first, as the C++ helper reports it
    return [complaint for i in order for complaint in results[i]]


def _without_numbers(line):
    return re.sub(r'[0-9]+', '#', line)


def _counts(path, password):
    """The original's complaints, read once per path, size and time of change."""
    status = os.stat(path)
    key = (os.path.abspath(path), status.st_size, status.st_mtime_ns, password)
    with _known_lock:
        if key in _known:
            return collections.Counter(_known[key])
    counts = collections.Counter((reader, _without_numbers(line)) for reader, line in _all(path, password))
    with _known_lock:
        _known[key] = counts
    return collections.Counter(counts)


def complaints(path, original=None, password=None):
    """The readers' complaints about `path` that they do not make about `original` too, one line
    each ("pdftoppm: Syntax Error (856): Unknown operator 'Tf84.6283'"); empty when every reader
    read the file quietly."""
    allowed = _counts(original, password) if original else collections.Counter()
    out = []
    for reader, line in _all(path, password):
        key = (reader, _without_numbers(line))
        if allowed[key] > 0:
            allowed[key] -= 1
            continue
        out.append(f'{reader}: {line}')
    return '\n'.join(out)
