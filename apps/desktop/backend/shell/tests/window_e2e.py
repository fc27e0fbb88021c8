#!/usr/bin/python3
"""End-to-end tests of the real window under a private Xvfb.

    window_e2e.py SCENARIO --host PATH --program PATH --page-script PATH --out DIR

Starts a virtual X server, runs the test host (or the program) with fresh per-user folders and
answers the page's requests to the driver: a request file "<id>.req" in the driver folder holds
"keys <xdotool keys>", "type <text>", "drag x1 y1 x2 y2 …" (press at the first point, move
through the others, release), "drag-hold x1 y1 …" (the same without the release) and "release
[x1 y1 x2 y2 …]" (the button held by it let go, after moving from the first point through the
others when points are given), "xdotool <arguments>" (anything else xdotool does, such as
"xdotool keydown ctrl click 4 keyup ctrl" for Ctrl+wheel), "focus" (the keyboard back to the
program's window), "kill-web" (the web view's page process ends by SIGKILL), "shot <name>",
"copy <from> <to>" (a file as it is now, for checks after the run) or "printed <folder>"
(answered once a finished PDF file is in the folder); the driver carries it out and writes
"<id>.done". Screenshots go to OUT/<name>.png. Exit status 0 when the
scenario's checks hold. The classes below serve further scenarios too (import this file).

The scenarios of the program's own interface (VELKORA_E2E_UI=real) make their documents with
window_fixtures.py, hand their paths to the probe script (tests/e2e/real_ui_probe.js) through
VELKORA_E2E_DATA and start the host with a file to open, as a user starts the program. Their
figures ("e2e: figures {json}" lines) are printed as one JSON object with --figures.

Two scenarios run the program itself as a user starts it for a check: "selftest" with
"--samoproverka" over a folder that selftest_fixtures.py prepares, answering the pictures the run
asks for, and "timing-run" with "--zamer" and a document, reading the notes the run logs.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import ai_stand_in
import selftest_fixtures
import window_fixtures

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', '..', '..', 'components', 'velkora-test-support', 'python'))
import outside_readers  # noqa: E402

# Safety nets only: a scenario takes a few seconds. The sanitizer builds run several times slower
# and multiply every limit, the probe's waits too, by --time-scale.
RUN_TIMEOUT = 90
EXIT_TIMEOUT = 8
DISPLAY_TIMEOUT = 10
TIME_SCALE = 1
# The password the self-test sets on its copy (the interface's SELFTEST_PASSWORD).
SELFTEST_PASSWORD = 'Samoproverka-2025'


class Display:
    """A private X server, chosen by Xvfb itself. It repeats no keys: on a busy machine xdotool
    can be held between a key's press and its release for longer than the repeat delay, and the
    server would type the letter again ("marrrigold"). It does not start afresh when its last
    client leaves (the check that it answers, a run that ended): a program that connects while it
    does so finds no display."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-r',
             '-noreset'],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            raise RuntimeError('Xvfb did not start')
        self.name = ':' + number
        # Clients are served once the server answers one.
        deadline = time.monotonic() + DISPLAY_TIMEOUT
        env = dict(os.environ, DISPLAY=self.name)
        while subprocess.run(['xdpyinfo'], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode != 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError(f'Xvfb on {self.name} does not answer')
            time.sleep(0.05)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Run:
    """One run of a window program with its own folders."""

    def __init__(self, display, program, work, scenario, extra_env=None, args=(), verbs=None):
        self.display = display
        # Driver requests of the scenario's own: verb → function of the request's argument.
        self.verbs = dict(verbs or {})
        self.work = work
        self.driver_dir = os.path.join(work, 'driver')
        self.selftest_dir = os.path.join(work, 'selftest')
        os.makedirs(self.driver_dir, exist_ok=True)
        os.makedirs(self.selftest_dir, exist_ok=True)
        env = dict(os.environ)
        env.update({
            'DISPLAY': display.name,
            'HOME': os.path.join(work, 'home'),
            'XDG_CONFIG_HOME': os.path.join(work, 'config'),
            'XDG_DATA_HOME': os.path.join(work, 'data'),
            'XDG_CACHE_HOME': os.path.join(work, 'cache'),
            'GDK_BACKEND': 'x11',
            'NO_AT_BRIDGE': '1',
            'GSETTINGS_BACKEND': 'memory',
            'WEBKIT_DISABLE_COMPOSITING_MODE': '1',
            'VELKORA_E2E_DIR': self.driver_dir,
            'VELKORA_E2E_SCENARIO': scenario,
            # The scenario's data; the page's waits read the time scale from it.
            'VELKORA_E2E_DATA': json.dumps({'timeScale': TIME_SCALE}),
        })
        env.pop('WAYLAND_DISPLAY', None)
        env.update(extra_env or {})
        self.log_path = os.path.join(work, 'output.txt')
        self.log = open(self.log_path, 'w')
        self.process = subprocess.Popen([program, *args], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.handled = set()
        # Requests answered once something has happened, asked again on each round.
        self.waiting = []
        self.killed_web = []

    def serve(self, out_dir, until=None, seconds=RUN_TIMEOUT):
        """Answers driver requests until the program ends (or `until()` holds); the exit code."""
        deadline = time.monotonic() + seconds * TIME_SCALE
        while time.monotonic() < deadline:
            for name in sorted(os.listdir(self.driver_dir)):
                if name.endswith('.req') and name not in self.handled:
                    self.handled.add(name)
                    self.answer(name, out_dir)
            for name in list(self.waiting):
                self.answer(name, out_dir)
            code = self.process.poll()
            if code is not None:
                return code
            if until is not None and until():
                return None
            time.sleep(0.03)
        self.kill()
        fail(f'the window program did not finish within {seconds * TIME_SCALE} s', self)

    def answer(self, name, out_dir):
        with open(os.path.join(self.driver_dir, name), encoding='utf-8') as f:
            what = f.read()
        verb, _, argument = what.partition(' ')
        env = dict(os.environ, DISPLAY=self.display.name)
        if verb == 'keys':
            subprocess.run(['xdotool', 'key', '--delay', '30', *argument.split()], env=env, check=True)
            time.sleep(0.05)
        elif verb == 'type':
            subprocess.run(['xdotool', 'type', '--delay', '30', argument], env=env, check=True)
        elif verb in ('drag', 'drag-hold'):
            points = [int(v) for v in argument.split()]
            steps = ['mousemove', str(points[0]), str(points[1]), 'sleep', '0.2', 'mousedown', '1']
            steps += hand_moves(points)
            if verb == 'drag':
                steps += ['sleep', '0.2', 'mouseup', '1']
            subprocess.run(['xdotool', *steps], env=env, check=True)
            time.sleep(0.2)
        elif verb == 'release':
            steps = hand_moves([int(v) for v in argument.split()])
            subprocess.run(['xdotool', *steps, 'sleep', '0.3', 'mouseup', '1'], env=env, check=True)
            time.sleep(0.2)
        elif verb == 'xdotool':
            subprocess.run(['xdotool', *argument.split()], env=env, check=True)
        elif verb == 'focus':
            self.focus_window(env)
        elif verb in self.verbs:
            self.verbs[verb](argument)
        elif verb == 'kill-web':
            found = self.web_processes()
            if len(found) != 1:
                raise AssertionError(f'{len(found)} web processes of the window instead of one')
            os.kill(found[0], signal.SIGKILL)
            self.killed_web.append(found[0])
        elif verb == 'shot':
            screenshot(self.display, os.path.join(out_dir, argument + '.png'))
        elif verb == 'copy':
            source, target = json.loads(argument)
            shutil.copyfile(source, target)
        elif verb == 'printed':
            # The safe writer's temporary files start with a dot; the PDF appears whole.
            done = any(n.endswith('.pdf') and not n.startswith('.') for n in os.listdir(argument))
            if name in self.waiting and done:
                self.waiting.remove(name)
            elif not done:
                if name not in self.waiting:
                    self.waiting.append(name)
                return
        else:
            raise AssertionError(f'unknown driver request {what!r}')
        open(os.path.join(self.driver_dir, name[:-4] + '.done'), 'w').close()

    def focus_window(self, env):
        """Gives the keyboard to the program's largest window, as a window manager does when
        a dialog closes (without one, the keys would go wherever the pointer is)."""
        found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(self.process.pid)],
                               env=env, capture_output=True, text=True).stdout.split()

        def area(window):
            shape = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window], env=env,
                                   capture_output=True, text=True).stdout
            values = dict(line.split('=', 1) for line in shape.split() if '=' in line)
            return int(values.get('WIDTH', 0)) * int(values.get('HEIGHT', 0))

        if not found:
            raise AssertionError('no window of the program to focus')
        subprocess.run(['xdotool', 'windowfocus', '--sync', max(found, key=area)], env=env, check=True)

    def web_processes(self):
        """The pids of the web view's page processes among the program's descendants."""
        children = {}
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                with open(f'/proc/{entry}/stat') as f:
                    fields = f.read().rsplit(')', 1)[1].split()
                with open(f'/proc/{entry}/comm') as f:
                    name = f.read().strip()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append((int(entry), name))
        found, todo = [], [self.process.pid]
        while todo:
            for pid, name in children.get(todo.pop(), []):
                todo.append(pid)
                if name.startswith('WebKitWebProces'):
                    found.append(pid)
        return found

    def wait_exit(self, seconds):
        seconds *= TIME_SCALE
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f'the window program was still running {seconds} s after closing')

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def output(self):
        self.log.flush()
        with open(self.log_path, encoding='utf-8', errors='replace') as f:
            return f.read()

    def group_alive(self):
        """True while any process of the run (the web view's helpers too) is alive."""
        try:
            os.killpg(self.process.pid, 0)
            return True
        except ProcessLookupError:
            return False


def screenshot(display, path):
    """The screen into `path`, which appears whole. The part file is this run's own: scenarios
    that run at once share the output folder. The screen is read here and packed at the lowest
    compression level, a tenth of what a screenshot program took: a scan shown large took a
    loaded machine longer than the page waits for the driver."""
    from PIL import ImageGrab
    temporary = f'{path}.{os.getpid()}.part.png'
    ImageGrab.grab(xdisplay=display.name).save(temporary, 'PNG', compress_level=1)
    os.replace(temporary, path)


def hand_moves(points):
    """xdotool steps moving the pointer from the first of the points (x y x y …) through the
    others in several small moves each, as a hand makes them."""
    steps = []
    for (x0, y0), (x1, y1) in zip(zip(points[0::2], points[1::2]), zip(points[2::2], points[3::2])):
        for i in range(1, 11):
            steps += ['mousemove', str(x0 + (x1 - x0) * i // 10), str(y0 + (y1 - y0) * i // 10),
                      'sleep', '0.05']
    return steps


def fail(message, run=None):
    if run is not None:
        sys.stderr.write(run.output())
    raise AssertionError(message)


def expect_readers_quiet(path, run, original=None):
    """Fails when pdftotext, pdftoppm, mutool or qpdf complain about the saved file's content
    beyond what they say about `original` (outside_readers.py)."""
    complaints = outside_readers.complaints(path, original)
    if complaints:
        fail(f'the outside readers on {os.path.basename(path)}:\n{complaints}', run)


def expect_checks(run, code):
    output = run.output()
    if os.environ.get('VELKORA_E2E_SHOW'): sys.stderr.write(output)
    failed = [line for line in output.splitlines() if 'e2e: FAIL' in line]
    if failed or code != 0:
        fail(f'exit code {code}; failed checks:\n' + '\n'.join(failed), run)
    return output


def scenario_protocol(ns, display, work):
    run = Run(display, ns.host, work, 'protocol', args=['--samoproverka', os.path.join(work, 'selftest')])
    run.selftest_dir = os.path.join(work, 'selftest')
    code = run.serve(ns.out)
    output = expect_checks(run, code)
    with open(os.path.join(work, 'selftest', 'samoproverka.json'), encoding='utf-8') as f:
        report = json.load(f)
    bad = [r for r in report if not r['ok']]
    if len(report) < 40 or bad:
        fail(f'report of {len(report)} checks, failed: {bad}', run)
    if not os.path.exists(os.path.join(ns.out, 'protocol.png')):
        fail('no screenshot', run)
    print(f'{len(report)} checks passed')
    return output


def scenario_close(ns, display, work, name):
    run = Run(display, ns.host, work, name)
    code = run.serve(ns.out, until=lambda: 'e2e: closing' in run.output())
    if code is None:
        code = run.wait_exit(EXIT_TIMEOUT)
    expect_checks(run, code)
    if 'e2e: closing' not in run.output():
        fail('the page did not reach the close', run)
    # The web view's helper processes end with the window program.
    deadline = time.monotonic() + EXIT_TIMEOUT * TIME_SCALE
    while run.group_alive() and time.monotonic() < deadline:
        time.sleep(0.1)
    if run.group_alive():
        fail('helper processes outlived the window', run)


def scenario_fail(ns, display, work):
    selftest = os.path.join(work, 'selftest')
    run = Run(display, ns.host, work, 'fail', args=['--samoproverka', selftest])
    code = run.serve(ns.out)
    if code != 1:
        fail(f'selftest_finish with ok false ended with {code}, not 1', run)
    with open(os.path.join(selftest, 'samoproverka.json'), encoding='utf-8') as f:
        if f.read() != 'сбой':
            fail('the report was not written verbatim', run)


def scenario_drop(ns, display, work):
    run = Run(display, ns.host, work, 'drop', args=['--samoproverka', os.path.join(work, 'selftest')])
    expect_checks(run, run.serve(ns.out))


def scenario_storage(ns, display, work):
    first = Run(display, ns.host, work, 'storage-write')
    code = first.serve(ns.out)
    if code != 0:
        fail(f'the writing run ended with {code}', first)
    if not os.path.isdir(os.path.join(work, 'data', 'ru.tolvane.velkora', 'webview')):
        fail('no website data under the per-user data folder', first)
    second = Run(display, ns.host, work, 'storage-read',
                 args=['--samoproverka', os.path.join(work, 'selftest')])
    code = second.serve(ns.out)
    report = os.path.join(work, 'selftest', 'samoproverka.json')
    if not os.path.exists(report):
        fail(f'the reading run ended with {code} without a report', second)
    with open(report, encoding='utf-8') as f:
        value = f.read()
    if code != 0 or value != 'сохранено':
        fail(f'local storage after a restart: {value!r} (exit {code})', second)


def run_real_ui(ns, display, work, scenario, data=None, args=(), extra_env=None, seconds=RUN_TIMEOUT,
                verbs=None):
    """The program's own interface under the probe script; its run once the probe has finished."""
    env = {'VELKORA_E2E_UI': 'real', 'VELKORA_E2E_PAGE_SCRIPT': ns.page_script,
           'VELKORA_E2E_DATA': json.dumps(dict(data or {}, timeScale=TIME_SCALE)), **(extra_env or {})}
    run = Run(display, ns.host, work, scenario, extra_env=env, args=args, verbs=verbs)
    expect_checks(run, run.serve(ns.out, seconds=seconds))
    return run


def probe_figures(run):
    """The figures the probe reported, merged into one object."""
    found = {}
    for line in run.output().splitlines():
        _, marker, rest = line.partition('e2e: figures ')
        if marker:
            found.update(json.loads(rest))
    return found


def page_colour_share(path):
    """The share of the screenshot's pixels that are of the fixtures' page colour."""
    from PIL import Image
    with Image.open(path) as image:
        pixels = image.convert('RGB').getdata()
        close = sum(1 for p in pixels if all(abs(a - b) <= 24 for a, b in zip(p, window_fixtures.PAGE_COLOUR)))
        return close / len(pixels)


def expect_page_pictures(ns, run, *shots, least=0.03):
    """Each screenshot shows page pictures: a good part of it has the pages' colour."""
    for name in shots:
        path = os.path.join(ns.out, name + '.png')
        if not os.path.exists(path):
            fail(f'no screenshot {name}', run)
        share = page_colour_share(path)
        if share < least:
            fail(f'screenshot {name}: {share:.1%} of it has the pages\' colour, less than {least:.0%}', run)


# TYPED_TEXT_NOTE: xdotool types letters that the keyboard map lacks (Cyrillic here) by
# remapping a spare key, which now and then loses a letter; text typed into the window keeps
# to the map's letters, and the Cyrillic names are those of files given at launch.


def document(work, name, pages, word_pages=(), embedded=False):
    path = os.path.join(work, name)
    window_fixtures.colour_pages(path, pages, word_pages, embedded)
    return path


# The interface's style sheet, whose root font list the window narrows.
BASE_CSS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'ui', 'src', 'styles',
                        'base.css')


def installed_interface_font():
    """The families of the style sheet's root font list that fontconfig has, in its order, then
    the generic family that ends the list."""
    with open(BASE_CSS, encoding='utf-8') as f:
        found = re.search(r'var\(\s*--interface-font,([^)]*)\)', f.read())
    if not found:
        raise RuntimeError(f'no font list with --interface-font in {BASE_CSS}')
    *families, generic = [family.strip().strip("'") for family in found.group(1).split(',')]

    def installed(family):
        listed = subprocess.run(['fc-list', f':family={family}', 'family'], capture_output=True, text=True)
        return listed.returncode == 0 and listed.stdout.strip() != ''
    return [family for family in families if installed(family)] + [generic]


def scenario_real_ui(ns, display, work):
    run = run_real_ui(ns, display, work, 'real-ui', data={'interfaceFont': installed_interface_font()})
    if not os.path.exists(os.path.join(ns.out, 'real-ui.png')):
        fail('no screenshot of the interface', run)
    if page_colour_share(os.path.join(ns.out, 'real-ui.png')) > 0.001:
        fail('the empty interface already has the pages\' colour: the picture checks would prove nothing', run)


def scenario_view(ns, display, work):
    path = document(work, 'двенадцать страниц.pdf', 12)
    data = {'pages': 12, 'goTo': 9, 'pageWidthPt': window_fixtures.PAGE_SIZE[0]}
    run = run_real_ui(ns, display, work, 'view', data, args=[path])
    expect_page_pictures(ns, run, 'view-first', 'view-page')


def scenario_launch_file(ns, display, work):
    """The file named on the command line opens once, into one tab; one that is not there shows
    its error."""
    name = 'при запуске.pdf'
    run = run_real_ui(ns, display, work, 'launch-file', {'fileName': name}, args=[document(work, name, 3)])
    opened = [line for line in run.output().splitlines() if f'открыт «{name}»' in line]
    if len(opened) != 1:
        fail(f'the file was opened {len(opened)} times: {opened}', run)
    shutil.rmtree(os.path.join(work, 'driver'), ignore_errors=True)
    missing = os.path.join(work, 'нет такого.pdf')
    run_real_ui(ns, display, work, 'launch-file', {'missing': missing}, args=[missing])


def scenario_password(ns, display, work):
    plain = document(work, 'открытый.pdf', 2)
    path = os.path.join(work, 'защищённый.pdf')
    window_fixtures.encrypt(plain, path, 'u', 'o')
    run = run_real_ui(ns, display, work, 'password', {'password': 'u', 'wrongPassword': 'x'}, args=[path])
    expect_page_pictures(ns, run, 'password-opened')


def scenario_close_modified(ns, display, work):
    # The unsaved-changes rule counts a file without the "pdf" extension as changed: saving it
    # means choosing a PDF name.
    name = 'черновик'
    path = document(work, name, 1)
    run_real_ui(ns, display, work, 'close-modified', {'fileName': name}, args=[path])


def scenario_tooltips(ns, display, work):
    path = document(work, 'подсказки.pdf', 4)
    toolbar = ['Открыть', 'Сохранить', 'Печать', 'Экспорт', 'Сравнить', 'Предыдущая страница', 'Номер страницы',
               'Следующая страница', 'Мельче', 'Масштаб', 'Крупнее', 'Отменить', 'Повернуть страницу']
    run_real_ui(ns, display, work, 'tooltips', {'pages': 4, 'toolbar': toolbar}, args=[path])


def scenario_thumbnails(ns, display, work):
    path = document(work, 'пятьдесят.pdf', 50)
    run = run_real_ui(ns, display, work, 'thumbnails', {'pages': 50}, args=[path])
    print(json.dumps(probe_figures(run)))


def scenario_web_crash(ns, display, work):
    path = document(work, 'правки.pdf', 2)
    run = run_real_ui(ns, display, work, 'web-crash', args=[path])
    if len(run.killed_web) != 1:
        fail(f'the web process was ended {len(run.killed_web)} times instead of once', run)
    if 'окно: процесс страницы завершился (сбой), интерфейс загружается заново' not in run.output():
        fail('the end of the web process is not in the log', run)


def scenario_tabs(ns, display, work):
    # The second path is typed into the file chooser: Latin letters only (see TYPED_TEXT_NOTE).
    first = document(work, 'первый.pdf', 2)
    second = document(work, 'second.pdf', 3)
    data = {'second': second, 'firstName': 'первый.pdf', 'secondName': 'second.pdf', 'folder': work}
    run = run_real_ui(ns, display, work, 'tabs', data, args=[first])
    expect_page_pictures(ns, run, 'tabs-two')


def scenario_save(ns, display, work):
    # Typed: the path and the password (see TYPED_TEXT_NOTE).
    first = document(work, 'первый.pdf', 2)
    second = document(work, 'second.pdf', 3)
    data = {'second': second, 'secondName': 'second.pdf', 'password': 'Sekret-7'}
    run = run_real_ui(ns, display, work, 'save', data, args=[first])
    # The saved file needs the password now, and opens with it.
    asked = subprocess.run(['qpdf', '--requires-password', second], capture_output=True)
    if asked.returncode != 0:
        fail(f'qpdf --requires-password of the saved file ended with {asked.returncode}', run)
    checked = subprocess.run(['qpdf', '--check', f'--password={data["password"]}', second],
                             capture_output=True, text=True)
    if checked.returncode != 0:
        fail(f'qpdf --check of the saved file: {checked.stdout}{checked.stderr}', run)
    info = subprocess.run(['pdfinfo', '-upw', data['password'], second], capture_output=True, text=True)
    if 'Pages:           3' not in info.stdout:
        fail(f'pdfinfo of the saved file: {info.stdout}{info.stderr}', run)
    if subprocess.run(['qpdf', '--requires-password', first]).returncode != 2:
        fail('the first document was changed', run)


def scenario_print(ns, display, work):
    path = document(work, 'печать.pdf', 3)
    # The dialog lists the printers of a print server in the test's folder, which does not
    # exist, never those of the machine's own.
    run = run_real_ui(ns, display, work, 'print', args=[path],
                      extra_env={'CUPS_SERVER': os.path.join(work, 'no-print-server.sock')})
    if not os.path.exists(os.path.join(ns.out, 'print-dialog.png')):
        fail('no screenshot of the print dialog', run)
    if 'печать «печать.pdf»: страниц 3' not in run.output():
        fail('the print command did not log the document', run)


# The print-job scenario waits longer: twenty pages at 300 dpi take a while on a loaded machine
# (still a safety net, below the test's own time-out).
PRINT_JOB_TIMEOUT = 160
# The probe's notes around the printing of the print-job scenario.
PRINT_FRAMES_FROM = 'e2e: кадры печати с этого места'
PRINT_FRAMES_TO = 'e2e: кадры печати до этого места'


def scenario_print_job(ns, display, work):
    """Twenty pages printed from the dialog to a file: the file holds them all, and neither the
    probe's frames nor the interface's own frame watch saw the window stop while they printed."""
    path = document(work, 'двадцать страниц.pdf', 20)
    folder = file_printer_folder(work)
    run = run_real_ui(ns, display, work, 'print-job', {'folder': folder, 'printButton': '_Print'}, args=[path],
                      extra_env={'CUPS_SERVER': os.path.join(work, 'no-print-server.sock')},
                      seconds=PRINT_JOB_TIMEOUT)
    printed = [os.path.join(folder, n) for n in os.listdir(folder) if n.endswith('.pdf')]
    if len(printed) != 1:
        fail(f'printed files: {printed}', run)
    if PRINT_FRAMES_FROM not in run.output() or PRINT_FRAMES_TO not in run.output():
        fail('the probe did not note the printing', run)
    if subprocess.run(['qpdf', '--check', printed[0]], capture_output=True).returncode != 0:
        fail('qpdf --check of the printed file failed', run)
    info = subprocess.run(['pdfinfo', printed[0]], capture_output=True, text=True).stdout
    if 'Pages:           20' not in info:
        fail(f'pdfinfo of the printed file: {info}', run)
    # The frame watch notes each stall of more than a quarter second: none while the pages
    # printed (between the probe's two notes) may come near the job's own time, as one would if
    # the window waited for the printing.
    figures = probe_figures(run)
    output = run.output()
    during = output[output.find(PRINT_FRAMES_FROM):output.find(PRINT_FRAMES_TO)]
    stalls = [int(m) for m in re.findall(r'подвисание окна (\d+) мс', during)]
    if stalls and max(stalls) >= figures['printJobMs'] / 2:
        fail(f'stalls noted while printing: {stalls}, the job took {figures["printJobMs"]:.0f} ms', run)
    print(json.dumps(figures))


def file_printer_folder(work):
    """The Documents folder of the run's user, into which the dialog's file printer writes."""
    folder = os.path.join(work, 'home', 'documents')
    os.makedirs(folder)
    os.makedirs(os.path.join(work, 'config'), exist_ok=True)
    with open(os.path.join(work, 'config', 'user-dirs.dirs'), 'w', encoding='utf-8') as dirs:
        dirs.write('XDG_DOCUMENTS_DIR="$HOME/documents"\n')
    return folder


def page_rotations(path):
    """pdfinfo's /Rotate of every page of `path`."""
    info = subprocess.run(['pdfinfo', '-f', '1', '-l', '999', path], capture_output=True, text=True).stdout
    return [int(line.split()[-1]) for line in info.splitlines() if line.startswith('Page') and 'rot:' in line]


def drawn_pages(path, folder, dpi=36):
    """The pages of `path` as pdftoppm draws them, in order."""
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    subprocess.run(['pdftoppm', '-r', str(dpi), '-png', path, os.path.join(folder, 'page')], check=True)
    pages = []
    for name in sorted(os.listdir(folder)):
        with Image.open(os.path.join(folder, name)) as image:
            pages.append(image.convert('L'))
    return pages


def drawn_part(image):
    """The part of a page picture that holds anything drawn: the box around its non-white pixels."""
    box = image.point(lambda v: 255 if v < 200 else 0).getbbox()
    return image.crop(box) if box else image


def picture_difference(a, b):
    """The mean difference of two grey pictures' drawn parts, the second scaled to the first."""
    from PIL import ImageChops, ImageStat
    first, second = drawn_part(a), drawn_part(b)
    return ImageStat.Stat(ImageChops.difference(first, second.resize(first.size))).mean[0]


# Pictures of one page printed and drawn apart differ this much at most (0 to 255, both read at a
# low resolution); the same page turned another way differs several times more.
SAME_PAGE_DIFFERENCE = 25


def scenario_print_turned(ns, display, work):
    """Pages rotated in the file and turned in the window, printed from the dialog to a file: every
    printed sheet is the page as pdftoppm draws it from the saved document, a page that lies on its
    side turned back by the quarter it was rotated by, never upside down."""
    name = 'повёрнутые.pdf'
    path = os.path.join(work, name)
    window_fixtures.colour_pages(path, 6, rotations=[0, 90, 180, 270, 0, 0])
    folder = file_printer_folder(work)
    data = {'folder': folder, 'printButton': '_Print', 'fileName': name, 'pages': 6,
            'turns': [[4, 'ctrl+r'], [5, 'ctrl+shift+r']]}
    run = run_real_ui(ns, display, work, 'print-turned', data, args=[path],
                      extra_env={'CUPS_SERVER': os.path.join(work, 'no-print-server.sock')},
                      seconds=PRINT_JOB_TIMEOUT)
    rotations = page_rotations(path)
    if rotations != [0, 90, 180, 270, 90, 270]:
        fail(f'the rotations of the saved pages: {rotations}', run)
    printed = [os.path.join(folder, n) for n in os.listdir(folder) if n.endswith('.pdf')]
    if len(printed) != 1:
        fail(f'printed files: {printed}', run)
    shown = drawn_pages(path, os.path.join(work, 'shown'))
    sheets = drawn_pages(printed[0], os.path.join(work, 'sheets'))
    if len(sheets) != len(shown) or any(sheet.width > sheet.height for sheet in sheets):
        fail(f'{len(sheets)} printed sheets of {[s.size for s in sheets]} for {len(shown)} pages', run)
    # PIL turns counter-clockwise by a positive angle: a page rotated by 90 degrees goes back by 90.
    back = {0: 0, 90: 90, 180: 0, 270: -90}
    problems = []
    for number, (rotation, page, sheet) in enumerate(zip(rotations, shown, sheets), start=1):
        expected = page.rotate(back[rotation], expand=True)
        differences = {turn: picture_difference(sheet, expected.rotate(turn, expand=True)) for turn in (0, 90, 180, 270)}
        if differences[0] > SAME_PAGE_DIFFERENCE or differences[0] * 2 > min(differences[t] for t in (90, 180, 270)):
            problems.append(f'page {number} (rotation {rotation}): differences by further turn {differences}')
    if problems:
        fail('the printed sheets against the pages\' own pictures:\n' + '\n'.join(problems), run)
    print(f'{len(sheets)} sheets printed as their pages show, rotations {rotations}')


def scenario_print_name(ns, display, work):
    """The print dialog names the document inside it and offers its name for the PDF file, which
    printing to a file then writes."""
    name = 'печать.pdf'
    path = document(work, name, 3)
    folder = file_printer_folder(work)
    data = {'folder': folder, 'printButton': '_Print', 'fileName': name, 'pages': 3, 'printedName': name}
    run = run_real_ui(ns, display, work, 'print-name', data, args=[path],
                      extra_env={'CUPS_SERVER': os.path.join(work, 'no-print-server.sock')},
                      seconds=PRINT_JOB_TIMEOUT)
    printed = sorted(n for n in os.listdir(folder) if n.endswith('.pdf'))
    if printed != [name]:
        fail(f'printed files: {printed}', run)
    info = subprocess.run(['pdfinfo', os.path.join(folder, name)], capture_output=True, text=True).stdout
    if 'Pages:           3' not in info:
        fail(f'pdfinfo of the printed file: {info}', run)


def scenario_context_key(ns, display, work):
    """Shift+F10 and the Menu key open the program's menus, never the web view's, which offers to
    reload the interface: the launch file is opened once."""
    name = 'меню.pdf'
    run = run_real_ui(ns, display, work, 'context-key', {'first': 'plain', 'last': 'page'},
                      args=[document(work, name, 2, embedded=True)])
    opened = [line for line in run.output().splitlines() if f'открыт «{name}»' in line]
    if len(opened) != 1:
        fail(f'the file was opened {len(opened)} times: {opened}', run)


def scenario_print_title(ns, display, work):
    """Ctrl+P while a comparison is on the screen prints the active document, which the dialog's
    title names."""
    a = os.path.join(ns.compare_fixtures, 'v1.pdf')
    b = os.path.join(ns.compare_fixtures, 'v2.docx')
    # Typed into the file chooser: Latin letters only (see TYPED_TEXT_NOTE).
    other = document(work, 'long.pdf', 10)
    run = run_real_ui(ns, display, work, 'print-title', {'other': other, 'otherName': 'long.pdf'},
                      args=['--compare', a, b],
                      extra_env={'CUPS_SERVER': os.path.join(work, 'no-print-server.sock')})
    if 'печать «long.pdf»: страниц 10' not in run.output():
        fail('the print command did not log the document it prints', run)


def scenario_search(ns, display, work):
    hits = [3, 7, 11]
    path = document(work, 'поиск.pdf', 12, word_pages=hits)
    data = {'word': window_fixtures.SEARCH_WORD, 'hits': hits,
            'pageHeightPt': window_fixtures.PAGE_SIZE[1]}
    run = run_real_ui(ns, display, work, 'search', data, args=[path])
    expect_page_pictures(ns, run, 'search-first')


def scenario_markdown(ns, display, work):
    # Typed: the target path (see TYPED_TEXT_NOTE).
    path = document(work, 'экспорт.pdf', 2)
    target = os.path.join(work, 'export.md')
    run = run_real_ui(ns, display, work, 'markdown', {'target': target}, args=[path])
    if not os.path.exists(target):
        fail('no Markdown file was written', run)
    with open(target, encoding='utf-8') as written:
        headings = [line for line in written.read().splitlines() if line.startswith('#')]
    if headings != ['# Page 1', '# Page 2']:
        fail(f'the headings of the Markdown file: {headings}', run)


def scenario_pages(ns, display, work):
    path = document(work, 'шесть страниц.pdf', 6)
    run = run_real_ui(ns, display, work, 'pages', {'pages': 6, 'fileName': 'шесть страниц.pdf'},
                      args=[path])
    # Page 2 deleted, page 1 turned, the move of page 6 to the top taken back.
    info = subprocess.run(['pdfinfo', '-f', '1', '-l', '9', path], capture_output=True, text=True).stdout
    rotations = [line.split()[-1] for line in info.splitlines() if line.startswith('Page') and 'rot:' in line]
    if rotations != ['90', '0', '0', '0', '0']:
        fail(f'rotations of the saved pages: {rotations}', run)
    numbers = []
    for page in range(1, 6):
        text = subprocess.run(['pdftotext', '-f', str(page), '-l', str(page), path, '-'],
                              capture_output=True, text=True).stdout
        numbers.append(next((line for line in text.splitlines() if line.startswith('Page ')), ''))
    if numbers != ['Page 1', 'Page 3', 'Page 4', 'Page 5', 'Page 6']:
        fail(f'the saved pages in order: {numbers}', run)
    if subprocess.run(['qpdf', '--check', path], capture_output=True).returncode != 0:
        fail('qpdf --check of the saved file failed', run)
    expect_readers_quiet(path, run)


def scenario_redact(ns, display, work):
    hits = [2, 4, 6]
    path = document(work, 'затирание.pdf', 6, word_pages=hits)
    run = run_real_ui(ns, display, work, 'redact', {'word': window_fixtures.SEARCH_WORD, 'hits': hits,
                                             'fileName': 'затирание.pdf'}, args=[path])
    text = subprocess.run(['pdftotext', path, '-'], capture_output=True, text=True).stdout
    if window_fixtures.SEARCH_WORD in text:
        fail('the saved file still holds the blacked-out word', run)
    if text.count('plain words') != 6:
        fail(f'the rest of the text: {text!r}', run)
    expect_readers_quiet(path, run)


def scenario_undo_place(ns, display, work):
    path = document(work, 'отмена.pdf', 4, embedded=True)
    # Typed: the new word (see TYPED_TEXT_NOTE).
    data = {'pages': 4, 'word': 'plain', 'text': 'plane'}
    run = run_real_ui(ns, display, work, 'undo-place', data, args=[path])
    expect_page_pictures(ns, run, 'undo-place')


def read_line(path, box, work, language='eng', psm=7):
    """The text tesseract reads in a screen box of a screenshot, its blanks folded."""
    from PIL import Image
    crop = os.path.join(work, os.path.basename(path) + '.line.png')
    with Image.open(path) as shot:
        shot.crop(tuple(box)).save(crop)
    # One thread: on a line this small tesseract's threads only wait for each other.
    read = subprocess.run(['tesseract', crop, '-', '-l', language, '--psm', str(psm)], capture_output=True, text=True,
                          env=dict(os.environ, OMP_THREAD_LIMIT='1'))
    return ' '.join(read.stdout.split())


def scenario_word_edit(ns, display, work):
    # Typed: the new word (see TYPED_TEXT_NOTE).
    path = document(work, 'правка.pdf', 3, embedded=True)
    data = {'word': 'Page', 'text': 'Leaf'}
    run = run_real_ui(ns, display, work, 'word-edit', data, args=[path])
    lines = probe_figures(run)
    expected = {'word-before': 'Page 1', 'word-after': 'Leaf 1', 'word-undone': 'Page 1'}
    read = {name: read_line(os.path.join(ns.out, name + '.png'), lines[name], work) for name in expected}
    if read != expected:
        fail(f'tesseract read the word\'s line as {read}, not {expected}', run)
    print(f'the word\'s line read: {read}')


def scenario_word_edit_turned(ns, display, work):
    """The word editor on a page shown turned by /Rotate 90 lies along the word at its line's size:
    its text, turned level, reads as what was typed."""
    path = os.path.join(work, 'повёрнутая.pdf')
    window_fixtures.colour_pages(path, 1, embedded=True, rotations=[90])
    # Typed: the new word (see TYPED_TEXT_NOTE).
    data = {'word': 'plain', 'text': 'plane'}
    run = run_real_ui(ns, display, work, 'word-edit-turned', data, args=[path])
    from PIL import Image
    box = probe_figures(run)['turned-editor']
    crop = os.path.join(work, 'turned-editor.png')
    with Image.open(os.path.join(ns.out, 'turned-editor.png')) as shot:
        # The text runs down the screen: a quarter turn counter-clockwise makes it level.
        shot.crop(tuple(box)).rotate(90, expand=True).save(crop)
    read = subprocess.run(['tesseract', crop, '-', '-l', 'eng', '--psm', '8'], capture_output=True, text=True,
                          env=dict(os.environ, OMP_THREAD_LIMIT='1')).stdout.strip()
    if read != data['text']:
        fail(f'tesseract read the editor, turned level, as {read!r}, not {data["text"]!r}', run)
    print(f'the editor read along its word: {read}')


def scenario_word_edit_scan(ns, display, work):
    # Typed: the new word, in Latin letters (see TYPED_TEXT_NOTE).
    path = os.path.join(work, 'скан со слоем.pdf')
    shutil.copyfile(os.path.join(ns.scan_fixtures, 'scan-layer.pdf'), path)
    data = {'word': 'мягких', 'text': 'warm', 'fileName': os.path.basename(path)}
    run = run_real_ui(ns, display, work, 'word-edit-scan', data, args=[path])
    # The saved file has the new word once and the old one no more.
    text = subprocess.run(['pdftotext', path, '-'], capture_output=True, text=True).stdout
    if text.split().count(data['text']) != 1 or data['word'] in text:
        fail(f'the saved scan\'s text: {text!r}', run)
    expect_readers_quiet(path, run)
    boxes = probe_figures(run)
    # Each screenshot's word alone, read as one word in its own alphabet. Case is folded: most
    # small Cyrillic letters are capitals in shape, and a word alone gives no line to tell them by.
    expected = {'scan-word-before': ('rus', data['word']), 'scan-word-after': ('eng', data['text'])}
    read = {name: read_line(os.path.join(ns.out, name + '.png'), boxes[name], work, language, psm=8).casefold()
            for name, (language, _) in expected.items()}
    wanted = {name: text.casefold() for name, (_, text) in expected.items()}
    if read != wanted:
        fail(f'tesseract read the word off the screenshots as {read}, not {wanted}', run)
    print(f'the word read off the page\'s picture: {read}')


def velkora_cmd_answers(ns, work, lines, seconds=RUN_TIMEOUT):
    """The answers ("ok" values) of velkora-cmd to `lines`, sent one after another in a session of
    its own folders; the events between them are passed over."""
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, 'cmd-data'),
               XDG_CONFIG_HOME=os.path.join(work, 'cmd-config'), XDG_CACHE_HOME=os.path.join(work, 'cmd-cache'))
    cmd = subprocess.Popen([ns.cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True, env=env)
    answers = []
    try:
        for line in lines:
            request = line(answers) if callable(line) else line
            cmd.stdin.write(json.dumps(request, ensure_ascii=False) + '\n')
            cmd.stdin.flush()
            for out in cmd.stdout:
                message = json.loads(out)
                if 'err' in message:
                    raise AssertionError(f'velkora-cmd {request}: {message["err"]}')
                if 'ok' in message:
                    answers.append(message['ok'])
                    break
            else:
                raise AssertionError('velkora-cmd ended early')
    finally:
        cmd.stdin.close()
        cmd.wait(timeout=seconds * TIME_SCALE)
    return answers


def recognised_and_corrected(ns, work, scan, saved, text):
    """`scan` recognised by the program (its default models), its first recognised word of small
    Cyrillic letters no shorter than `text` (and four at least) corrected to `text`, saved to
    `saved`: a scan as the program leaves it, its words in the text layer the program writes. A
    longer new word would be refused where it reaches the next word of its line."""
    def first_word(answers):
        least = max(4, len(text))
        words = [w for w in answers[-1] if w['ocr'] and re.fullmatch(f'[а-яё]{{{least},}}', w['text'])]
        if not words:
            raise AssertionError(f'no recognised word on the scan: {answers[-1]}')
        return {'cmd': 'replace_word', 'args': {'wordId': words[0]['id'], 'text': text, 'face': None, 'style': None}}
    velkora_cmd_answers(ns, work, [
        {'cmd': 'open_document', 'args': {'path': scan, 'password': None}}, {'wait': 'jobs'},
        {'cmd': 'page_text', 'args': {'page': 0}}, first_word,
        {'cmd': 'save_as', 'args': {'path': saved}}])


def scenario_scan_word_hover(ns, display, work):
    """A scan recognised, a word of it corrected and the scan saved, as the program does it; the
    saved scan opened in the window names its words as recognised text when hovered, the
    corrected one too, not by the program's layer font."""
    # Typed: nothing; the new word is given to velkora-cmd.
    name = 'скан после правки.pdf'
    path = os.path.join(work, name)
    scan = os.path.join(work, 'scan.pdf')
    shutil.copyfile(os.path.join(ns.scan_fixtures, 'scan.pdf'), scan)
    recognised_and_corrected(ns, work, scan, path, 'Смирнов')
    fonts = subprocess.run(['pdffonts', path], capture_output=True, text=True).stdout
    if 'VelkoraGlyphLess' not in fonts:
        fail(f'the saved scan\'s fonts, without the program\'s layer font:\n{fonts}')
    run_real_ui(ns, display, work, 'scan-word-hover', {'text': 'Смирнов'}, args=[path])


def scenario_measure_word_edit(ns, display, work):
    """Figures: Enter in the word editor to the new picture shown, beside page_render and the
    picture's fetch alone."""
    path = document(work, 'правка.pdf', 3, embedded=True)
    data = {'word': 'Page', 'texts': ['Leaf', 'Seed', 'Page', 'Leaf', 'Seed']}
    return probe_figures(run_real_ui(ns, display, work, 'measure-word-edit', data, args=[path]))


def colour_share(image, box, rgb, tolerance=16):
    """The share of a screen box's pixels within `tolerance` of `rgb` on every channel."""
    x0, y0, x1, y1 = box
    pixels = [image.getpixel((x, y)) for x in range(x0, x1) for y in range(y0, y1)]
    close = sum(1 for p in pixels if all(abs(a - b) <= tolerance for a, b in zip(p, rgb)))
    return close / max(1, len(pixels))


def velkora_cmd_markdown(ns, work, a, b):
    """The Markdown report that velkora-cmd writes for the same pair."""
    target = os.path.join(work, 'velkora-cmd.md')
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, 'cmd-data'),
               XDG_CONFIG_HOME=os.path.join(work, 'cmd-config'))
    cmd = subprocess.Popen([ns.cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True, env=env)

    def send(command, args):
        cmd.stdin.write(json.dumps({'cmd': command, 'args': args}) + '\n')
        cmd.stdin.flush()

    def next_line(predicate, passed=None):
        """The next message that `predicate` holds for; the messages before it go to `passed`."""
        for line in cmd.stdout:
            message = json.loads(line)
            if predicate(message):
                return message
            if passed is not None:
                passed.append(message)
        raise AssertionError('velkora-cmd ended early')

    try:
        send('compare_start', {'a': {'kind': 'file', 'path': a}, 'b': {'kind': 'file', 'path': b}, 'options': {}})
        # The comparison's progress may come before the start's answer, its end too.
        early = []
        started = next_line(lambda m: 'ok' in m or 'err' in m, early)
        if 'ok' not in started:
            raise AssertionError(f'velkora-cmd compare_start: {started}')
        done = lambda m: (m.get('event') == 'compare-progress' and m['payload']['id'] == started['ok']['id']
                          and m['payload']['stage']['stage'] == 'done')
        if not any(done(m) for m in early):
            next_line(done)
        send('compare_export', {'id': started['ok']['id'], 'path': target, 'format': 'md'})
        exported = next_line(lambda m: 'ok' in m or 'err' in m)
        if exported.get('ok') != target:
            raise AssertionError(f'velkora-cmd compare_export: {exported}')
    finally:
        cmd.stdin.close()
        cmd.wait(timeout=30)
    with open(target, 'rb') as f:
        return f.read()


def scenario_compare(ns, display, work):
    # Typed: the report's path and side A's path (see TYPED_TEXT_NOTE).
    a = os.path.join(ns.compare_fixtures, 'v1.pdf')
    b = os.path.join(ns.compare_fixtures, 'v2.docx')
    with open(os.path.join(ns.compare_fixtures, 'edits.json'), encoding='utf-8') as f:
        edits = json.load(f)
    target = os.path.join(work, 'report.md')
    data = {'edits': edits, 'pathA': a, 'nameA': 'v1.pdf', 'nameB': 'v2.docx', 'target': target,
            'reportName': 'v1 — сравнение.md'}
    run = run_real_ui(ns, display, work, 'compare', data, args=['--compare', a, b])

    # The marked words of pane A show their mark's colour over the page; unmarked ones do not.
    from PIL import Image
    found = probe_figures(run)
    with Image.open(os.path.join(ns.out, 'compare-marks.png')) as shot:
        image = shot.convert('RGB')
        marked = [colour_share(image, w['box'], w['rgb']) for w in found['marked']]
        plain = [colour_share(image, w['box'], w['rgb']) for w in found['plain']]
    if not marked or min(marked) < 0.3 or not plain or max(plain) > 0.05:
        fail(f'shares of the mark colour: on marked words of pane A {marked}, on unmarked ones {plain}', run)
    print(f'mark colour on {len(marked)} marked words: {min(marked):.0%} or more; on unmarked: {max(plain or [0]):.0%}')

    if not os.path.exists(target):
        fail('no report was written', run)
    with open(target, 'rb') as f:
        written = f.read()
    expected = velkora_cmd_markdown(ns, work, a, b)
    if written != expected:
        fail(f'the report differs from velkora-cmd\'s:\n{written.decode()}\n---\n{expected.decode()}', run)


def scenario_compare_identical(ns, display, work):
    a = os.path.join(ns.compare_fixtures, 'v1.pdf')
    b = os.path.join(work, 'copy.pdf')
    shutil.copyfile(a, b)
    run_real_ui(ns, display, work, 'compare-identical', args=['--compare', a, b])


def scenario_merge_split(ns, display, work):
    # Typed: the second path, the saved path and the parts' folder (see TYPED_TEXT_NOTE).
    first = document(work, 'первый.pdf', 2)
    second = document(work, 'second.pdf', 3)
    saved = os.path.join(work, 'merged.pdf')
    # The parts go to the folder the folder chooser offers: the active document's.
    parts = work
    data = {'second': second, 'saved': saved, 'savedName': 'merged.pdf', 'parts': parts, 'partCount': 3}
    run = run_real_ui(ns, display, work, 'merge-split', data, args=[first])
    checked = subprocess.run(['qpdf', '--check', saved], capture_output=True, text=True)
    if checked.returncode != 0:
        fail(f'qpdf --check of the merged file: {checked.stdout}{checked.stderr}', run)
    expect_readers_quiet(saved, run)
    outlines = json.loads(subprocess.run(['qpdf', '--json', '--json-key=outlines', saved], capture_output=True,
                                         text=True, check=True).stdout)['outlines']
    entries = [(entry['title'], entry['destpageposfrom1']) for entry in outlines]
    if entries != [('первый', 1), ('second', 3)]:
        fail(f'the outline of the merged file: {entries}', run)
    expected = ['merged (стр. 1–2).pdf', 'merged (стр. 3–4).pdf', 'merged (стр. 5).pdf']
    found = sorted(name for name in os.listdir(parts) if name.startswith('merged ('))
    if found != expected:
        fail(f'the parts: {found}', run)


def write_ai_settings(work, base_url):
    """The assistant's settings file with one profile at the stand-in, made the main one."""
    folder = os.path.join(work, 'config', 'ru.tolvane.velkora')
    os.makedirs(folder, exist_ok=True)
    profile = {'id': AI_PROFILE, 'name': 'Стенд', 'baseUrl': base_url, 'model': ai_stand_in.MODEL,
               'contextWindow': 32000}
    with open(os.path.join(folder, 'ai.json'), 'w', encoding='utf-8') as f:
        json.dump({'profiles': [profile], 'active': AI_PROFILE, 'consents': []}, f, ensure_ascii=False)


AI_PROFILE = 'standin'


def pdftotext(path, *pages):
    first_last = ['-f', str(pages[0]), '-l', str(pages[-1])] if pages else []
    return subprocess.run(['pdftotext', *first_last, path, '-'], capture_output=True, text=True).stdout


def scenario_assistant_panel(ns, display, work):
    """The assistant panel and its settings section without a profile."""
    path = os.path.join(work, 'договор.pdf')
    window_fixtures.contract(path)
    run_real_ui(ns, display, work, 'assistant-panel', args=[path])


def scenario_assistant_settings_form(ns, display, work):
    """The assistant's settings form with a stored profile whose server answers nothing: its text
    fields end before the form's scroll bar, which the window draws over the content's right edge
    while the pointer is on it. The screenshot shows the bar beside the fields, whose right ends
    are their own background and border, not the bar."""
    write_ai_settings(work, 'http://127.0.0.1:9/v1')
    run = run_real_ui(ns, display, work, 'assistant-settings-form')
    from PIL import Image
    shown = probe_figures(run)['settingsForm']
    left, top, right, bottom = shown['form']
    with Image.open(os.path.join(ns.out, 'assistant-settings-form.png')) as shot:
        image = shot.convert('L')
    background = image.getpixel((left + 2, bottom - 2))
    # The bar: columns at the form's right edge that differ from its background, in rows of no field.
    free_rows = [y for y in range(top, bottom) if not any(f[1] - 2 <= y <= f[3] + 2 for f in shown['fields'])]
    bar = {x for y in free_rows for x in range(right - 24, right) if abs(image.getpixel((x, y)) - background) > 12}
    if not bar or not shown['fields']:
        fail(f'no scroll bar seen beside {len(shown["fields"])} fields (the form may not scroll)', run)
    covered = []
    for field in shown['fields']:
        middle = (field[1] + field[3]) // 2
        # Inside the field from 16 px before its right border up to the border: the field's white.
        inside = [image.getpixel((x, middle)) for x in range(field[2] - 16, field[2] - 2)]
        if min(inside) < 235:
            covered.append({'field': field, 'darkest': min(inside)})
    if covered:
        fail(f'text fields run under the scroll bar (columns {min(bar)}..{max(bar)}): {covered}', run)
    print(f'{len(shown["fields"])} text fields end before the scroll bar at columns {min(bar)}..{max(bar)}')


def scenario_assistant(ns, display, work):
    # Typed: the request to turn a page, in Latin letters (see TYPED_TEXT_NOTE).
    path = os.path.join(work, 'договор.pdf')
    window_fixtures.contract(path)
    copy = os.path.join(work, 'после правки.pdf')
    with ai_stand_in.StandIn(deltas=60, delay=0.05) as server:
        write_ai_settings(work, server.base_url)
        data = {'fileName': 'договор.pdf', 'path': path, 'copy': copy, 'old': ai_stand_in.EDITED_OLD,
                'new': ai_stand_in.EDITED_NEW, 'rotate': ai_stand_in.ROTATE_REQUEST_LATIN}
        run = run_real_ui(ns, display, work, 'assistant', data, args=[path])
    edited = pdftotext(copy)
    if ai_stand_in.EDITED_NEW not in edited or ai_stand_in.EDITED_OLD in edited:
        fail(f'pdftotext of the file saved after the edits: {edited!r}', run)
    for saved in (copy, path):
        checked = subprocess.run(['qpdf', '--check', saved], capture_output=True, text=True)
        if checked.returncode != 0:
            fail(f'qpdf --check of {saved}: {checked.stdout}{checked.stderr}', run)
        expect_readers_quiet(saved, run)
    undone = pdftotext(path, 1)
    if ai_stand_in.EDITED_OLD not in undone or ai_stand_in.EDITED_NEW in undone:
        fail(f'pdftotext of page 1 after Ctrl+Z: {undone!r}', run)
    info = subprocess.run(['pdfinfo', '-f', '2', '-l', '2', path], capture_output=True, text=True).stdout
    rotation = [line.split()[-1] for line in info.splitlines() if line.startswith('Page') and 'rot:' in line]
    if rotation != ['90']:
        fail(f'the rotation of page 2: {rotation} ({info})', run)


def private_session_bus():
    """A dbus-daemon of a session bus of its own, and its address."""
    bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                           stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        raise AssertionError('the private session bus did not start')
    return bus, address


class PrivateKeyring:
    """A session bus of its own with an unlocked keyring daemon on it, as a desktop session has."""

    def __init__(self, home):
        self.bus, address = private_session_bus()
        self.env = {'DBUS_SESSION_BUS_ADDRESS': address, 'HOME': home}
        # The daemon's keyring files and control socket stay in the private home too, whatever
        # folders of a desktop session the environment names.
        runtime = os.path.join(home, 'run')
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        daemon_env = dict(os.environ, **self.env, XDG_DATA_HOME=os.path.join(home, 'data'),
                          XDG_CONFIG_HOME=os.path.join(home, 'config'), XDG_RUNTIME_DIR=runtime)
        self.daemon = subprocess.Popen(['gnome-keyring-daemon', '--foreground', '--unlock', '--components=secrets'],
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       env=daemon_env)
        self.daemon.stdin.write(b'velkora-e2e')
        self.daemon.stdin.close()
        deadline = time.monotonic() + DISPLAY_TIMEOUT
        while not self.serving():
            if time.monotonic() > deadline or self.daemon.poll() is not None:
                raise AssertionError('the keyring daemon does not serve secrets on the private bus')
            time.sleep(0.1)

    def serving(self):
        asked = subprocess.run(['dbus-send', '--session', '--dest=org.freedesktop.DBus', '--print-reply',
                                '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner',
                                'string:org.freedesktop.secrets'],
                               env=dict(os.environ, **self.env), capture_output=True, text=True)
        return 'boolean true' in asked.stdout

    def lookup(self, service, username):
        found = subprocess.run(['secret-tool', 'lookup', 'service', service, 'username', username],
                               env=dict(os.environ, **self.env), capture_output=True, text=True)
        return found.stdout if found.returncode == 0 else None

    def close(self):
        for process in (self.daemon, self.bus):
            process.terminate()
            process.wait(timeout=10)


def scenario_assistant_keyring(ns, display, work):
    # Typed: the key, in Latin letters (see TYPED_TEXT_NOTE).
    key = 'sk-velkora-e2e-0042'
    keyring = PrivateKeyring(os.path.join(work, 'home'))
    try:
        with ai_stand_in.StandIn() as server:
            write_ai_settings(work, server.base_url)
            for phase in ('type', 'stored'):
                shutil.rmtree(os.path.join(work, 'driver'), ignore_errors=True)
                env = {'VELKORA_E2E_UI': 'real', 'VELKORA_E2E_PAGE_SCRIPT': ns.page_script,
                       'VELKORA_E2E_DATA': json.dumps({'phase': phase, 'key': key, 'timeScale': TIME_SCALE}),
                       **keyring.env}
                run = Run(display, ns.host, work, 'assistant-keyring', extra_env=env)
                expect_checks(run, run.serve(ns.out))
                if phase == 'type':
                    stored = keyring.lookup('ru.tolvane.velkora.ai', AI_PROFILE)
                    if stored != key:
                        fail(f'secret-tool lookup of the profile\'s key gave {stored!r}', run)
                    with open(os.path.join(work, 'config', 'ru.tolvane.velkora', 'ai.json'), encoding='utf-8') as f:
                        if key in f.read():
                            fail('the settings file holds the key', run)
    finally:
        keyring.close()


class PortalStandIn:
    """The desktop's settings portal (tests/portal_stand_in.py) on a private session bus."""

    def __init__(self, scheme):
        self.bus, address = private_session_bus()
        self.env = {'DBUS_SESSION_BUS_ADDRESS': address}
        self.process = subprocess.Popen(['/usr/bin/python3', os.path.join(HERE, 'portal_stand_in.py'), str(scheme)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, **self.env))
        if self.process.stdout.readline().strip() != 'ready':
            self.close()
            raise AssertionError('the settings portal stand-in did not take its name on the bus')

    def send(self, scheme):
        """Announces a new colour scheme; returns once the signal is out."""
        self.process.stdin.write(f'{scheme}\n')
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if answer != f'sent {scheme}':
            raise AssertionError(f'the portal stand-in answered {answer!r}')

    def close(self):
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()
        self.process.wait(timeout=10)
        self.bus.terminate()
        self.bus.wait(timeout=10)


def scenario_theme(ns, display, work):
    portal = PortalStandIn(0)
    try:
        run_real_ui(ns, display, work, 'theme', extra_env=portal.env, verbs={'colour-scheme': portal.send})
    finally:
        portal.close()


def scenario_measure_launch(ns, display, work):
    """Figures: from the process start and from the page start to the first page picture shown, of
    the 300-page document the scrolling is measured on."""
    path = document(work, 'триста.pdf', 300)
    started = time.time() * 1000
    run = run_real_ui(ns, display, work, 'measure-launch', args=[path])
    found = probe_figures(run)
    found['firstPictureFromStartMs'] = found.pop('firstPictureEpochMs') - started
    return found


def scenario_measure_scroll(ns, display, work):
    """Figures: the frames of scrolling a 300-page document with the wheel."""
    path = document(work, 'триста.pdf', 300)
    data = {'pages': 300, 'notches': 150, 'notchDelayMs': 16, 'stepPx': 100, 'steps': 120}
    run = run_real_ui(ns, display, work, 'measure-scroll', data, args=[path])
    return probe_figures(run)


def scenario_measure_stream(ns, display, work):
    """Figures: the frames while a 5,000-piece answer streams, beside a plain column scrolled."""
    path = os.path.join(work, 'договор.pdf')
    window_fixtures.contract(path)
    deltas = 5000
    with ai_stand_in.StandIn(deltas=deltas, delay=0.001, long_answer=True) as server:
        write_ai_settings(work, server.base_url)
        data = {'deltas': deltas, 'stepPx': 100, 'steps': 120}
        return probe_figures(run_real_ui(ns, display, work, 'measure-stream', data, args=[path]))


def scenario_program(ns, display, work):
    """The program itself: its window's title, size and minimum size."""
    run = Run(display, ns.program, work, 'program')
    env = dict(os.environ, DISPLAY=display.name)
    window = None
    deadline = time.monotonic() + 30 * TIME_SCALE
    while window is None and time.monotonic() < deadline:
        found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^Велкора$'], env=env,
                               capture_output=True, text=True)
        window = found.stdout.split()[0] if found.stdout.split() else None
        if run.process.poll() is not None:
            fail('the program ended', run)
        time.sleep(0.1)
    if window is None:
        run.kill()
        fail('no window titled "Велкора"', run)
    geometry = subprocess.run(['xdotool', 'getwindowgeometry', window], env=env,
                              capture_output=True, text=True).stdout
    hints = subprocess.run(['xprop', '-id', window, 'WM_NORMAL_HINTS'], env=env,
                           capture_output=True, text=True).stdout
    run.kill()
    if 'Geometry: 1280x860' not in geometry:
        fail(f'window geometry: {geometry}', run)
    if 'minimum size: 640 by 420' not in hints:
        fail(f'size hints: {hints}', run)


# The self-test's steps in running order, with every setting of nastrojki.json given.
SELFTEST_STEPS = [
    'запуск', 'открытие цифрового документа', 'поиск', 'правка слова и сохранение',
    'страницы: поворот, пустая, удаление, отмена', 'экспорт в Markdown', 'пароль на открытие',
    'печать в файл', 'распознавание скана целиком', 'поиск по распознанному',
    'сканы владельца: распознавание (1)', 'разные файлы: открытие (3)', 'ИИ-ассистент',
    'сканирование по сети (eSCL)', 'сканирование SANE', 'сравнение: PDF ↔ PDF с 10 правками',
    'сравнение: PDF ↔ Word с 3 правками', 'сравнение: скан ↔ электронный оригинал',
]
# Steps that need a module the program does not hold yet: they pass, or fail with the text of
# the command that is not there. The edit, the export and the password work on the edited copy.
SELFTEST_WAITING = {'ИИ-ассистент'}
NOT_THERE_YET = ('пока не поддерживается', 'ещё не подключён')
# The scan of the contract is read by the small recogniser of models/ocr, which takes some small
# letters for capitals: the step may fail on its similarity threshold, but not below this.
SCAN_SIMILARITY_LEAST = 90


def excused(step, output):
    """Why a failed step is no failure of the program here, or None."""
    name, detail = step['name'], step['detail']
    if name in SELFTEST_WAITING and any(text in detail for text in NOT_THERE_YET):
        return 'its module is not there yet'
    if name == 'ИИ-ассистент' and detail.startswith('нет связи с сервером модели'):
        return 'no training server listens in this scenario'
    if name == 'запуск' and detail.startswith('нет модели разметки;') and 'разметка страницы недоступна' in output:
        return 'the page layout model is not installed here'
    similarity = re.match(r'сходство ([\d.]+) %', detail)
    if name == 'сравнение: скан ↔ электронный оригинал' and similarity and float(similarity.group(1)) >= SCAN_SIMILARITY_LEAST:
        return 'the small recogniser misreads some letters'
    return None
SELFTEST_SNAPSHOTS = ['01-dokument', '02-poisk', '03-skan', '05-sravnenie']
SELFTEST_SECONDS = 240


def serve_snapshots(run, folder, out_dir, seconds):
    """Answers the self-test's picture requests ("<name>.req" in its folder, the picture
    "<name>.png" beside it, a copy in OUT as selftest-<name>.png) until the program ends."""
    answered = set()
    deadline = time.monotonic() + seconds * TIME_SCALE
    while time.monotonic() < deadline:
        for name in sorted(os.listdir(folder)):
            if name.endswith('.req') and name not in answered:
                answered.add(name)
                picture = os.path.join(folder, name[:-4] + '.png')
                screenshot(run.display, picture)
                shutil.copyfile(picture, os.path.join(out_dir, 'selftest-' + name[:-4] + '.png'))
        code = run.process.poll()
        if code is not None:
            return code, answered
        time.sleep(0.1)
    run.kill()
    fail(f'the self-test did not finish within {seconds * TIME_SCALE} s', run)


class FakeScanner:
    """The scripted eSCL scanner (velkora-fake-escl-server) on a free loopback port."""

    def __init__(self, program, name):
        self.process = subprocess.Popen([program, name], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith('port '):
            self.close()
            raise RuntimeError(f'the fake scanner did not start: {line!r}')
        self.base = f'http://127.0.0.1:{int(line.split()[1])}/eSCL'

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def scanning_env(work):
    """SANE with its test backend only, scan folders in the run's own temporary folder, and no
    system bus or print server of the machine for the scanner search."""
    sane = os.path.join(work, 'sane')
    os.makedirs(sane, exist_ok=True)
    with open(os.path.join(sane, 'dll.conf'), 'w', encoding='utf-8') as f:
        f.write('test\n')
    tmp = os.path.join(work, 'tmp')
    os.makedirs(tmp, exist_ok=True)
    return {'SANE_CONFIG_DIR': sane, 'TMPDIR': tmp,
            'DBUS_SYSTEM_BUS_ADDRESS': 'unix:path=' + os.path.join(work, 'no-bus'),
            'CUPS_SERVER': os.path.join(work, 'no-cups.sock')}


def scenario_selftest(ns, display, work):
    """The program's own self-test over a prepared folder, with every setting given: the report,
    the exit code, the pictures asked for and the files the steps wrote."""
    scanner = FakeScanner(ns.escl_server, 'Имитатор МФУ')
    try:
        return selftest_with_scanner(ns, display, work, scanner.base)
    finally:
        scanner.close()


def selftest_with_scanner(ns, display, work, escl_base):
    folder = os.path.join(work, 'samoproverka')
    settings = selftest_fixtures.make_folder(folder, {
        'print': True,
        'vladelca': ['vladelca/skan-1.png'],
        'raznye': ['raznye/kartinka.png', 'raznye/dva-kadra.tif', 'raznye/list.pdf'],
        # No server listens there: the assistant's turn ends with its connection error.
        'ai': 'http://127.0.0.1:9/v1',
        'escl': escl_base,
        'sane': True,
    })
    run = Run(display, ns.program, work, 'selftest', extra_env=scanning_env(work), args=['--samoproverka', folder])
    code, answered = serve_snapshots(run, folder, ns.out, SELFTEST_SECONDS)
    output = run.output()
    if os.environ.get('VELKORA_E2E_SHOW'): sys.stderr.write(output)
    report_path = os.path.join(folder, 'samoproverka.json')
    if not os.path.exists(report_path):
        fail(f'exit code {code} without a report', run)
    with open(report_path, encoding='utf-8') as f:
        report = json.load(f)
    if code != (0 if report['ok'] else 1):
        fail(f'exit code {code} for a report with ok {report["ok"]}', run)
    if report['env']['config'] != settings or not report['env']['version']:
        fail(f'the environment of the report: {report["env"]}', run)
    names = [step['name'] for step in report['steps']]
    if names != SELFTEST_STEPS:
        fail(f'the steps: {names}', run)
    problems = []
    failed = []
    for step in report['steps']:
        reason = excused(step, output) if step['ok'] is False else None
        if step['ok'] is not True and reason is None:
            problems.append(f'{step["name"]}: {step["ok"]}, {step["detail"]}')
        elif reason:
            failed.append(f'{step["name"]} ({reason}): {step["detail"]}')
        status = 'да' if step['ok'] else 'СБОЙ' if step['ok'] is False else 'пропущено'
        if f'самопроверка: {step["name"]} — {status}' not in output:
            problems.append(f'{step["name"]}: no note in the log')
    if report['ok'] != all(step['ok'] is not False for step in report['steps']):
        problems.append(f'ok {report["ok"]} does not follow the steps')
    if ('самопроверка: всё прошло' if report['ok'] else 'самопроверка: есть сбои') not in output:
        problems.append('no outcome line in the log')
    for name in SELFTEST_SNAPSHOTS:
        if name + '.req' not in answered or not os.path.exists(os.path.join(folder, name + '.png')):
            problems.append(f'no picture {name}')
    problems += selftest_outputs(folder)
    if problems:
        fail('\n'.join(problems), run)
    print('failed steps excused here:\n' + '\n'.join(failed))
    return {step['name']: step['ms'] for step in report['steps']}


def selftest_outputs(folder):
    """What is wrong with the files the self-test wrote: the edited copy, the export, the copy
    with a password, the print to a file."""
    problems = []
    edited = subprocess.run(['pdftotext', os.path.join(folder, 'pravka.pdf'), '-'],
                            capture_output=True, text=True)
    if edited.returncode != 0 or 'Велкора' not in edited.stdout:
        problems.append(f'pravka.pdf: {edited.stdout or edited.stderr}')
    complaints = outside_readers.complaints(os.path.join(folder, 'pravka.pdf'))
    if complaints:
        problems.append(f'pravka.pdf, the outside readers: {complaints}')
    markdown = os.path.join(folder, 'eksport.md')
    if not os.path.exists(markdown) or 'Велкора' not in open(markdown, encoding='utf-8').read():
        problems.append('eksport.md does not hold the edited document\'s text')
    protected = os.path.join(folder, 'zashchita.pdf')
    locked = subprocess.run(['qpdf', '--requires-password', protected]).returncode
    opened = subprocess.run(['qpdf', f'--password={SELFTEST_PASSWORD}', '--check', protected],
                            capture_output=True).returncode
    if locked != 0 or opened != 0:
        problems.append(f'zashchita.pdf: requires a password {locked == 0}, opens with it {opened == 0}')
    printed = os.path.join(folder, 'pechat.pdf')
    checked = subprocess.run(['qpdf', '--check', printed], capture_output=True, text=True)
    info = subprocess.run(['pdfinfo', printed], capture_output=True, text=True)
    if checked.returncode != 0 or '595.276 x 841.89 pts (A4)' not in info.stdout:
        problems.append(f'pechat.pdf: {checked.stdout}{checked.stderr}{info.stdout}{info.stderr}')
    return problems


# The timing run's notes in their order, each a pattern of the log line after "окно: замер: ".
TIMING_NOTES = [
    ('firstPageMs', r'первая страница видна через (\d+) мс от запуска окна; растр \d+×\d+'),
    ('scrollToEndMs', r'листание до конца \d+ шагов за (\d+) мс, последняя страница через \d+ мс; '),
    ('topPageMs', r'прыжок в начало, страница через (\d+) мс; '),
    ('searchAndMs', r'поиск «и» (\d+) мс'),
    ('searchContractMs', r'поиск «договор» (\d+) мс'),
    ('searchPageMs', r'поиск «страница» (\d+) мс'),
    (None, r'распознавания нет; '),
    (None, r'готово'),
]


def timing_run(ns, display, work, pages):
    """The program started with "--zamer" and a document of `pages` pages: its notes come in
    order and end with "готово"; the figures are their times."""
    path = document(work, 'замер.pdf', pages, word_pages=(1, pages))
    run = Run(display, ns.program, work, 'timing-run', args=['--zamer', path])
    done = lambda: 'окно: замер: готово' in run.output() or 'окно: замер: документ не показан' in run.output()
    # Scrolling to the end takes about a quarter of a second a page under Xvfb.
    code = run.serve(ns.out, until=done, seconds=RUN_TIMEOUT + pages)
    run.kill()
    if code is not None:
        fail(f'the program ended with {code} during the timing run', run)
    notes = [line.split('окно: замер: ', 1)[1] for line in run.output().splitlines() if 'окно: замер: ' in line]
    if len(notes) != len(TIMING_NOTES):
        fail(f'the timing notes: {notes}', run)
    found = {}
    for note, (name, pattern) in zip(notes, TIMING_NOTES):
        matched = re.match(pattern, note)
        if not matched:
            fail(f'the note {note!r} is not {pattern!r}', run)
        if name:
            found[name] = float(matched.group(1))
    return found


SCENARIOS = {
    'protocol': scenario_protocol,
    'close-unsaved': lambda ns, d, w: scenario_close(ns, d, w, 'close-unsaved'),
    'close-clean': lambda ns, d, w: scenario_close(ns, d, w, 'close-clean'),
    'fail': scenario_fail,
    'drop': scenario_drop,
    'storage': scenario_storage,
    'real-ui': scenario_real_ui,
    'program': scenario_program,
    'view': scenario_view,
    'launch-file': scenario_launch_file,
    'password': scenario_password,
    'close-modified': scenario_close_modified,
    'thumbnails': scenario_thumbnails,
    'tabs': scenario_tabs,
    'web-crash': scenario_web_crash,
    'save': scenario_save,
    'print': scenario_print,
    'print-job': scenario_print_job,
    'print-turned': scenario_print_turned,
    'print-title': scenario_print_title,
    'print-name': scenario_print_name,
    'context-key': scenario_context_key,
    'search': scenario_search,
    'merge-split': scenario_merge_split,
    'markdown': scenario_markdown,
    'pages': scenario_pages,
    'redact': scenario_redact,
    'undo-place': scenario_undo_place,
    'word-edit': scenario_word_edit,
    'word-edit-scan': scenario_word_edit_scan,
    'word-edit-turned': scenario_word_edit_turned,
    'scan-word-hover': scenario_scan_word_hover,
    'compare': scenario_compare,
    'compare-identical': scenario_compare_identical,
    'assistant-panel': scenario_assistant_panel,
    'assistant-settings-form': scenario_assistant_settings_form,
    'assistant': scenario_assistant,
    'assistant-keyring': scenario_assistant_keyring,
    'theme': scenario_theme,
    'tooltips': scenario_tooltips,
    'measure-launch': scenario_measure_launch,
    'measure-scroll': scenario_measure_scroll,
    'measure-word-edit': scenario_measure_word_edit,
    'measure-stream': scenario_measure_stream,
    'selftest': scenario_selftest,
    'timing-run': lambda ns, d, w: timing_run(ns, d, w, 24),
    'measure-timing-run': lambda ns, d, w: timing_run(ns, d, w, 300),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('scenario', choices=sorted(SCENARIOS))
    parser.add_argument('--host', required=True)
    parser.add_argument('--program', required=True)
    parser.add_argument('--page-script', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--cmd', help='velkora-cmd, for the comparison scenarios')
    parser.add_argument('--compare-fixtures', help='the comparison fixtures folder')
    parser.add_argument('--scan-fixtures', help='the scan-correction fixtures folder')
    parser.add_argument('--escl-server', help='velkora-fake-escl-server, for the self-test')
    parser.add_argument('--figures', help='write the figures of a measuring scenario to this JSON file')
    parser.add_argument('--time-scale', type=float, default=1, help='multiplies every time limit')
    ns = parser.parse_args()
    global TIME_SCALE
    TIME_SCALE = ns.time_scale
    os.makedirs(ns.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix=f'velkora-e2e-{ns.scenario}-')
    display = Display()
    try:
        found = SCENARIOS[ns.scenario](ns, display, work)
        if ns.figures:
            with open(ns.figures, 'w', encoding='utf-8') as f:
                json.dump(found or {}, f)
    except AssertionError as error:
        print(f'{ns.scenario}: {error}', file=sys.stderr)
        return 1
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
