#!/usr/bin/python3
"""Checks of the installable package, as a user's machine meets it.

    package_test.py CHECK --build DIR --out DIR

build      scripts/package makes the .deb and the .rpm of the build into OUT, the same .deb a second
           time (byte for byte), and a .deb of the next version into OUT/next for the update check.
contents   what the packages hold against the file list, their dependencies, the desktop entry
           and the metainfo (desktop-file-validate, appstreamcli), the icons, the notices, the
           copyright file as Debian's own parser reads it, and a purge that leaves /opt.
installed  the .deb unpacked into a private folder runs from there: velkora-cmd answers its
           version and the notices, opens a digital PDF, recognises a scan with the models
           beside it and compares a table whose cell breaks a word with the hyphenation patterns
           it carries; where a private mount namespace is allowed, with the source and build
           folders and the system's patterns hidden from it.
window     the unpacked program's window under a private Xvfb, the source and build folders hidden
           as above: its first page picture and its icon.
update     the whole update against a feed on 127.0.0.1: the unpacked velkora-cmd (installed by
           dpkg into a private root) on an os-release of Astra Linux finds the next version,
           refuses a package of the wrong size, a changed one and one signed with another key,
           installs the right one through dpkg into that root, and its restart reopens the
           documents; on Debian the check says where updates come from.
"""

import argparse
import atexit
import base64
import glob
import hashlib
import http.server
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..', '..'))
PACKAGING = os.path.join(ROOT, 'apps/desktop/packaging')
sys.path.insert(0, os.path.join(ROOT, 'apps/desktop/backend/shell/tests'))

PREFIX = '/opt/velkora'
IDENTIFIER = 'ru.tolvane.velkora'
DEBIAN_ANSWER = 'Здесь обновления Велкоры приходят с пакетами дистрибутива'
NOT_SIGNED = 'Пакет не подписан ключом Велкоры'
DAMAGED = 'Загруженный пакет повреждён: не совпадают размер или контрольная сумма'
# In the file list: a file that is a link to the system's file of the same name.
SYSTEM_FILE = object()
SYSTEM_PATTERNS = '/usr/share/hyphen/hyph_ru_RU.dic'


def fail(message):
    raise AssertionError(message)


def run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        fail(f'{" ".join(argv)} ended with {done.returncode}: {done.stderr.strip() or done.stdout.strip()}')
    return done.stdout


def program_version(build):
    return Cmd(os.path.join(build, 'apps/desktop/backend/velkora-cmd'), private_home()).finish_with('app_version')


def next_version(version):
    numbers = version.split('.')
    return '.'.join(numbers[:-1] + [str(int(numbers[-1]) + 1)])


HOMES = tempfile.mkdtemp(prefix='velkora-package-homes-')
atexit.register(shutil.rmtree, HOMES, True)


def private_home():
    """Fresh per-user folders for one run of a program."""
    home = tempfile.mkdtemp(dir=HOMES)
    return {'HOME': home, 'XDG_CONFIG_HOME': os.path.join(home, 'config'),
            'XDG_DATA_HOME': os.path.join(home, 'data'), 'XDG_CACHE_HOME': os.path.join(home, 'cache')}


def the_file(pattern):
    found = glob.glob(pattern)
    if len(found) != 1:
        fail(f'{pattern}: {found}')
    return found[0]


def deb_of(out):
    return the_file(os.path.join(out, 'velkora_*.deb'))


class Cmd:
    """A velkora-cmd session: one command line in, its answer out; events are kept."""

    def __init__(self, program, home, switches=(), args=(), wrap=()):
        # The installed program is run as a user's machine runs it: no proxy, no build named.
        self.env = {k: v for k, v in os.environ.items()
                    if not k.lower().endswith('_proxy') and k != 'VELKORA_BUILD_TREE'}
        self.env.update(home, no_proxy='127.0.0.1,localhost')
        self.home = home
        self.process = subprocess.Popen([*wrap, program, *switches, *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
        self.events = []

    def send(self, line):
        self.process.stdin.write(json.dumps(line, ensure_ascii=False) + '\n')
        self.process.stdin.flush()
        while True:
            answer = self.process.stdout.readline()
            if not answer:
                fail(f'velkora-cmd ended ({self.process.wait()}): {self.process.stderr.read()}')
            answer = json.loads(answer)
            if 'event' in answer:
                self.events.append(answer)
            else:
                return answer

    def call(self, name, **args):
        return self.send({'cmd': name, 'args': args})

    def ok(self, name, **args):
        answer = self.call(name, **args)
        if 'ok' not in answer:
            fail(f'{name}: {answer}')
        return answer['ok']

    def finish_with(self, name, **args):
        value = self.ok(name, **args)
        self.close()
        return value

    def close(self):
        self.process.stdin.close()
        code = self.process.wait(timeout=120)
        if code != 0:
            fail(f'velkora-cmd ended with {code}: {self.process.stderr.read()}')

    def log(self):
        with open(os.path.join(self.home['XDG_DATA_HOME'], IDENTIFIER, 'logs', 'velkora.log'), encoding='utf-8') as f:
            return f.read()


# --- build ---------------------------------------------------------------------------------

def check_build(ns):
    shutil.rmtree(ns.out, ignore_errors=True)
    os.makedirs(ns.out)
    package = [sys.executable, os.path.join(ROOT, 'scripts/package'), '--build', ns.build]
    made = run([*package, '--out', ns.out]).split()
    if not any(p.endswith('.deb') for p in made) or (shutil.which('rpmbuild') and not any(p.endswith('.rpm') for p in made)):
        fail(f'scripts/package made {made}')
    again = os.path.join(ns.out, 'again')
    second = run([*package, '--out', again, '--formats', 'deb']).split()
    check_same_packages(deb_of(ns.out), second[0])
    shutil.rmtree(again)
    run([*package, '--out', os.path.join(ns.out, 'next'), '--formats', 'deb',
         '--version', next_version(program_version(ns.build))])


def check_same_packages(first, second):
    """Two packages of one build are the same bytes; else the members and files that differ."""
    with open(first, 'rb') as a, open(second, 'rb') as b:
        if a.read() == b.read():
            return
    listings = [run(['dpkg-deb', '-c', deb]).splitlines() for deb in (first, second)]
    differing = sorted(set(listings[0]) ^ set(listings[1]))[:10]
    with tempfile.TemporaryDirectory() as work:
        trees = [os.path.join(work, name) for name in ('a', 'b')]
        for deb, tree in zip((first, second), trees):
            run(['dpkg-deb', '-R', deb, tree])
        compared = subprocess.run(['diff', '-rq', '--no-dereference', *trees], capture_output=True, text=True)
    fail(f'two packages of the same build differ: members {differing or "alike"}, files '
         f'{compared.stdout[:2000] or "alike (the times or the order of the archive differ)"}')


# --- contents ------------------------------------------------------------------------------

def file_list_lines():
    """PATH, SOURCE and COMPONENTS of each line of the file list."""
    with open(os.path.join(PACKAGING, 'package-files.txt'), encoding='utf-8') as f:
        for line in f:
            words = line.split('#', 1)[0].split()
            if words:
                yield words


def listed_files(build):
    """What the file list says the package holds: path → link target or None."""
    files = {}
    for path, source, _ in file_list_lines():
        system = source.startswith('system:')
        source = source.removeprefix('system:')
        if source.startswith('link:'):
            files[path] = source[5:]
        elif path.endswith('/'):
            base = {'build': build, 'vendor': os.path.join(ROOT, 'vendor'), 'source': ROOT}[source.split('/')[0]]
            matches = glob.glob(os.path.join(base, source.split('/', 1)[1]))
            if not matches:
                fail(f'the file list\'s {source} matches nothing')
            # A file of the system is a link to the one file of its name under /usr/share/fonts.
            files.update({path + os.path.basename(m): SYSTEM_FILE if system else None for m in matches})
        else:
            files[path] = None
    return files


def listed_components(build):
    """path → the components the file list names for it."""
    listed = listed_files(build)
    found = {}
    for target, _, components in file_list_lines():
        paths = [p for p in listed if p.startswith(target)] if target.endswith('/') else [target]
        found.update({path: set(components.split(',')) for path in paths})
    return found


def deb_listing(deb):
    """path → (mode text, owner, link target or None) of each entry that is not a folder."""
    entries = {}
    for line in run(['dpkg-deb', '-c', deb]).splitlines():
        mode, owner, _, _, _, rest = line.split(None, 5)
        if mode.startswith('d'):
            continue
        name, _, target = rest.partition(' -> ')
        entries[name.removeprefix('.')] = (mode, owner, target or None)
    return entries


def check_listing(deb, rpm, build, libreoffice):
    listed = listed_files(build)
    entries = deb_listing(deb)
    if set(entries) != set(listed):
        fail(f'the .deb holds {sorted(set(entries) - set(listed))} beyond the file list and lacks '
             f'{sorted(set(listed) - set(entries))}')
    for path, target in listed.items():
        mode, owner, link = entries[path]
        if owner != 'root/root':
            fail(f'{path} belongs to {owner}')
        if target is SYSTEM_FILE:
            if not link or not link.startswith('/usr/share/fonts/') or os.path.basename(link) != os.path.basename(path) \
                    or not os.path.isfile(link):
                fail(f'{path} links to {link}, not to a font of the system')
        elif target is not None and link != target.replace('{libreoffice}', libreoffice['deb']):
            fail(f'{path} links to {link}, not {target}')
    # Programs are executable, libraries and everything else are not.
    for path, (mode, _, link) in entries.items():
        program = path in (f'{PREFIX}/velkora', f'{PREFIX}/velkora-cmd')
        if link is None and mode != ('-rwxr-xr-x' if program else '-rw-r--r--'):
            fail(f'{path}: {mode}')
    if rpm:
        rpm_files = set(run(['rpm', '-qlp', rpm]).split())
        folders = {os.path.dirname(p) for p in listed if p.startswith(PREFIX)} | {'/usr/share/doc/velkora'}
        if rpm_files - folders != set(listed):
            fail(f'the .rpm holds {sorted(rpm_files - folders - set(listed))} beyond the .deb\'s files and lacks '
                 f'{sorted(set(listed) - rpm_files)}')


def linked_names(elf, opened):
    """The libraries that `elf` links and, with `opened`, those it names to open on first use."""
    names = set(re.findall(r'^\s*NEEDED\s+(\S+)$', run(['objdump', '-p', elf]), re.M))
    if opened:
        names |= {w for w in run(['strings', '-a', elf]).split() if re.match(r'^lib[\w.+-]+\.so\.\d+$', w)}
    return names


def library_packages(names):
    """soname → the Debian package of the library the system resolves it to."""
    resolved = dict(re.findall(r'^\s*(\S+) \(libc6,x86-64[^)]*\) => (\S+)$', run(['/sbin/ldconfig', '-p']), re.M))
    unknown = sorted(n for n in names if n not in resolved)
    if unknown:
        fail(f'the programs need {unknown}, which the system does not have')
    # A library is known to dpkg by its own path or by the path of its link.
    paths = {n: {resolved[n], os.path.realpath(resolved[n])} for n in names}
    owners = subprocess.run(['dpkg-query', '-S', *set().union(*paths.values())], capture_output=True, text=True).stdout
    by_path = {}
    for line in owners.splitlines():
        package, _, path = line.partition(': ')
        by_path[path] = package.split(':')[0]
    packages = {}
    for name, candidates in paths.items():
        found = [by_path[p] for p in candidates if p in by_path]
        if not found:
            fail(f'no Debian package holds {name}')
        packages[name] = found[0]
    return packages


def check_dependencies(deb, rpm, tree):
    depends = run(['dpkg-deb', '-f', deb, 'Depends'])
    declared = {re.match(r'\s*([^\s(|]+)', clause).group(1) for clause in depends.split(',')}
    for needed in ('libwebkit2gtk-4.1-0', 'libreoffice-core-nogui', 'sane-utils', 'libsecret-1-0', 'libcups2',
                   'libavahi-client3'):
        if needed not in declared:
            fail(f'the .deb does not depend on {needed}: {depends}')
    for elf, opened in (('velkora', True), ('velkora-cmd', True), ('libvelkora-pixel-ops.so', True),
                        ('libonnxruntime.so', False)):
        packages = library_packages(linked_names(os.path.join(tree + PREFIX, elf), opened))
        missing = {name: package for name, package in packages.items() if package not in declared}
        if missing:
            fail(f'{elf} needs libraries of packages the .deb does not depend on: {missing}')
    if re.search(r'libwebkit2gtk-4\.1-0 \(>= [\d.]+\)', depends) is None:
        fail(f'the .deb names no least version of WebKitGTK: {depends}')
    # hyphen-ru recommends an office suite: the package carries its patterns instead.
    related = run(['dpkg-deb', '-f', deb, 'Depends', 'Recommends', 'Pre-Depends'])
    if 'hyphen-ru' in related:
        fail(f'the .deb names hyphen-ru: {related}')
    with open(tree + PREFIX + '/hyphen/hyph_ru_RU.dic', 'rb') as carried, open(SYSTEM_PATTERNS, 'rb') as system:
        if carried.read() != system.read():
            fail(f'the carried hyphenation patterns are not those of hyphen-ru ({SYSTEM_PATTERNS})')
    if rpm:
        requires = run(['rpm', '-qp', '--requires', rpm]).split('\n')
        for needed in ('libwebkit2gtk-4.1.so.0()(64bit)', 'libsecret-1.so.0()(64bit)', '/usr/bin/scanimage'):
            if needed not in requires:
                fail(f'the .rpm does not require {needed}')
        provides = run(['rpm', '-qp', '--provides', rpm])
        if 'onnxruntime' in provides or 'pixel-ops' in provides:
            fail(f'the .rpm provides its private libraries: {provides}')


def check_desktop_files(tree, version):
    entry = tree + f'/usr/share/applications/{IDENTIFIER}.desktop'
    run(['desktop-file-validate', entry])
    with open(entry, encoding='utf-8') as f:
        text = f.read()
    for line in ('Name=Велкора', 'Exec=velkora %F', f'Icon={IDENTIFIER}', 'Categories=Office;Viewer;',
                 'Keywords=PDF;редактор;документ;скан;распознавание;сравнение;Markdown;editor;document;scan;OCR;',
                 'MimeType=application/pdf;image/tiff;image/jpeg;image/png;image/bmp;'):
        if line not in text.splitlines():
            fail(f'the desktop entry lacks {line}')
    # appstreamcli reads "Интеллектуальный" as a word in lower case: those two hints are pedantic.
    run(['appstreamcli', 'validate-tree', '--no-net', '--strict',
         '--override=summary-first-word-not-capitalized=pedantic,description-first-word-not-capitalized=pedantic', tree])
    with open(tree + f'/usr/share/metainfo/{IDENTIFIER}.metainfo.xml', encoding='utf-8') as f:
        releases = re.findall(r'<release version="([^"]+)"', f.read())
    if not releases or releases[0] != version:
        fail(f'the metainfo\'s newest release is {releases[:1]}, the program is {version}')


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    if head[:8] != b'\x89PNG\r\n\x1a\n':
        fail(f'{path} is not a PNG file')
    return int.from_bytes(head[16:20], 'big'), int.from_bytes(head[20:24], 'big')


def check_icons(tree):
    sizes = {'32x32.png': 32, '64x64.png': 64, '128x128.png': 128, '128x128@2x.png': 256, 'icon.png': 512}
    for name, size in sizes.items():
        if png_size(f'{tree}{PREFIX}/icons/{name}') != (size, size):
            fail(f'icons/{name} is {png_size(f"{tree}{PREFIX}/icons/{name}")}')
    for folder in glob.glob(tree + '/usr/share/icons/hicolor/*x*'):
        size = int(os.path.basename(folder).split('x')[0])
        if png_size(f'{folder}/apps/{IDENTIFIER}.png') != (size, size):
            fail(f'{folder}: {png_size(f"{folder}/apps/{IDENTIFIER}.png")}')
    described = run(['icotool', '-l', f'{tree}{PREFIX}/icons/icon.ico'])
    for size in (16, 32, 48, 256):
        if f'--width={size} ' not in described:
            fail(f'icon.ico has no {size}-pixel picture: {described}')
    if b'ic09' not in open(f'{tree}{PREFIX}/icons/icon.icns', 'rb').read(1 << 20):
        fail('icon.icns has no 512-pixel picture')


def notice_entries(text):
    """title → (files named, the entry's text) of each entry of THIRD-PARTY-NOTICES.txt."""
    entries = {}
    for block in text.split('=' * 80 + '\n')[1:]:
        title = block.split('\n', 1)[0]
        files = re.search(r'^Файлы: (.*)$', block, re.M)
        entries[title] = ({f.strip() for f in files.group(1).split(',')} if files else set(), block)
    return entries


def check_notices(tree, build):
    with open(tree + PREFIX + '/THIRD-PARTY-NOTICES.txt', encoding='utf-8') as f:
        text = f.read()
    if open(tree + '/usr/share/doc/velkora/THIRD-PARTY-NOTICES.txt', encoding='utf-8').read() != text:
        fail('the doc folder\'s notices differ from the program\'s')
    entries = notice_entries(text)
    named = set().union(*(files for files, _ in entries.values()))
    # Every bundled file that is not the program's own work has an entry naming it.
    for path, components in listed_components(build).items():
        if components != {'own'} and path.removeprefix(PREFIX + '/') not in named:
            fail(f'no entry of the notices names {path}')
    # Each part of ONNX Runtime's library has its entry with its licence's text.
    with open(tree + PREFIX + '/libonnxruntime.so', 'rb') as f:
        runtime = f.read()
    for marker, name, licence in ONNXRUNTIME_PARTS:
        found = [block for title, (_, block) in entries.items()
                 if title.startswith(name + ' ') and title.endswith('(в составе ONNX Runtime)')]
        if marker in runtime and (not found or f'Лицензия: {licence}' not in found[0]):
            fail(f'the notices have no entry for {name} under {licence}, which libonnxruntime.so carries')
    for files, block in entries.values():
        licence_text = block.split('-' * 80 + '\n', 1)[-1]
        if files and len(licence_text) < 400:
            fail(f'the entry {block.splitlines()[0]} has no licence text')
    # Every production package of the interface has its entry, with its own licence file's text.
    ui = os.path.join(ROOT, 'apps/desktop/ui')
    with open(os.path.join(ui, 'package-lock.json'), encoding='utf-8') as f:
        lock = json.load(f)
    for key, record in lock['packages'].items():
        if not key or record.get('dev') or record.get('devOptional'):
            continue
        name = key.rsplit('node_modules/', 1)[1]
        title = f'{name} {record["version"]}'
        if title not in entries:
            fail(f'the notices have no entry for the npm package {title}')
        for licence in glob.glob(os.path.join(ui, key, '[Ll][Ii][Cc][Ee][Nn][SsCc][Ee]*')):
            if open(licence, encoding='utf-8').read().strip() not in entries[title][1]:
                fail(f'the entry {title} lacks the text of {licence}')
    for phrase in ('Redistributions in binary form', 'Permission is hereby granted', 'Apache License',
                   'libwebkit2gtk-4.1-0'):
        if phrase not in text:
            fail(f'the notices lack «{phrase}»')


def check_contents(ns):
    deb = deb_of(ns.out)
    rpms = glob.glob(os.path.join(ns.out, 'velkora-*.rpm'))
    rpm = rpms[0] if rpms else None
    if shutil.which('rpmbuild') and not rpm:
        fail('no .rpm was made')
    libreoffice = {'deb': '/usr/lib/libreoffice/program'}
    with tempfile.TemporaryDirectory(prefix='velkora-package-') as tree:
        run(['dpkg-deb', '-x', deb, tree])
        check_listing(deb, rpm, ns.build, libreoffice)
        check_dependencies(deb, rpm, tree)
        check_desktop_files(tree, run(['dpkg-deb', '-f', deb, 'Version']).strip())
        check_icons(tree)
        check_notices(tree, ns.build)
        check_no_build_paths(tree, ns.build)
        check_hardening(tree)
        check_debian_files(tree, deb)
        check_copyright(tree, ns.build)
        check_lintian(deb)
    check_purge(deb)


def check_no_build_paths(tree, build):
    """No packaged program or library names the folder it was built in or built from."""
    folders = {os.path.realpath(ROOT), os.path.realpath(build), ROOT, build}
    for path in (PREFIX + '/velkora', PREFIX + '/velkora-cmd', PREFIX + '/libvelkora-pixel-ops.so'):
        text = run(['strings', '-a', tree + path])
        named = sorted({line for line in text.splitlines() for folder in folders if folder in line})
        if named:
            fail(f'{path} names the build\'s folders: {named[:5]}')


def check_hardening(tree):
    """The distribution's hardening, as Debian's own check reads it (it fails on any of them
    missing): PIE, stack protector, fortified calls, read-only relocations bound at start. Debian
    12's start files carry no control-flow note, so no program linked with them shows one: the
    protection and the stack clash probes are read from the code itself."""
    for path in (PREFIX + '/velkora', PREFIX + '/velkora-cmd', PREFIX + '/libvelkora-pixel-ops.so'):
        # The pixel module's few calls into the C library are of kinds that cannot be fortified.
        pixel_module = path.endswith('.so')
        run(['hardening-check', '--nocfprotection', *(['--nofortify'] if pixel_module else []), tree + path])
        code = run(['objdump', '-d', '--no-show-raw-insn', tree + path])
        if code.count('endbr64') < 10:
            fail(f'{path} is built without control-flow protection')
        if path.endswith('velkora-cmd') and not re.search(r'or[q]?\s+\$0x0,(0x[0-9a-f]+)?\(%rsp\)', code):
            fail(f'{path} is built without stack clash protection')


def check_debian_files(tree, deb):
    doc = tree + '/usr/share/doc/velkora'
    import gzip
    with gzip.open(doc + '/changelog.gz', 'rt', encoding='utf-8') as f:
        first = f.readline()
    version = run(['dpkg-deb', '-f', deb, 'Version']).strip()
    if first != f'velkora ({version}) stable; urgency=medium\n':
        fail(f'the changelog begins {first!r}')
    for page in ('velkora', 'velkora-cmd'):
        shown = run(['man', '--warnings', '-l', f'{tree}/usr/share/man/man1/{page}.1.gz'], env=dict(os.environ, MANWIDTH='80'))
        if page not in shown or 'JSON' not in shown and page == 'velkora-cmd':
            fail(f'the manual page of {page} reads {shown[:200]!r}')


# --- the copyright file --------------------------------------------------------------------

OWN_LICENCE = 'LicenseRef-proprietary'
OWN_HOLDER = 'ООО «Толване»'
# What ONNX Runtime's library carries inside, as its build paths and symbols show: each part's
# name in the notices and the copyright file, and its licence.
ONNXRUNTIME_PARTS = [
    (b'vcpkg/buildtrees/abseil/', 'Abseil', 'Apache-2.0'),
    (b'vcpkg/buildtrees/mbedtls/', 'Mbed TLS', 'Apache-2.0'),
    (b'vcpkg/buildtrees/onnx/', 'ONNX', 'MIT'),
    (b'vcpkg/buildtrees/protobuf/', 'Protocol Buffers', 'BSD-3-Clause'),
    (b'vcpkg/buildtrees/re2/', 'RE2', 'BSD-3-Clause'),
    (b'_deps/dawn-src/src/tint/', 'Dawn и Tint', 'BSD-3-Clause'),
    (b'generated by libcurl', 'libcurl', 'curl'),
    (b'Eigen::', 'Eigen', 'MPL-2.0'),
    (b'flatbuffers::', 'FlatBuffers', 'Apache-2.0'),
    (b'cpuinfo_', 'cpuinfo', 'BSD-2-Clause'),
]
# component → (the licences and the holders that a file carrying it names, besides the parts).
COMPONENT_LICENCES = {
    'nlohmann-json': ({'MIT'}, ['Niels Lohmann']),
    'pdfium': ({'BSD-3-Clause'}, ['PDFium Authors']),
    'onnxruntime': ({'MIT'}, ['Microsoft Corporation']),
    'text-detector': ({'Apache-2.0'}, ['PaddlePaddle Authors']),
    'hyphenation': ({'LPPL-1.2+'}, ['Alexander I. Lebedev']),
    'font': (set(), []),
}


class Expected:
    """What the paragraph of one packaged file names: licences, holders, and parts in its comment."""

    def __init__(self, own):
        self.own, self.licences, self.holders, self.parts = own, set(), [], []


def interface_licences():
    ui = os.path.join(ROOT, 'apps/desktop/ui')
    with open(os.path.join(ui, 'package-lock.json'), encoding='utf-8') as f:
        lock = json.load(f)
    return {record['license'] for key, record in lock['packages'].items()
            if key and not (record.get('dev') or record.get('devOptional')) and 'license' in record}


def expected_copyright(tree, build):
    """path in the package → what its paragraph of the copyright file must name."""
    with open(tree + PREFIX + '/libonnxruntime.so', 'rb') as f:
        runtime = f.read()
    parts = [(name, licence) for marker, name, licence in ONNXRUNTIME_PARTS if marker in runtime]
    expected = {}
    for path, components in listed_components(build).items():
        e = expected[path] = Expected('own' in components)
        if e.own:
            e.licences.add(OWN_LICENCE)
            e.holders.append(OWN_HOLDER)
        for component in components - {'own'}:
            licences, holders = COMPONENT_LICENCES.get(component, (interface_licences(), []))
            e.licences |= licences
            e.holders += holders
            if component == 'onnxruntime':
                e.licences |= {licence for _, licence in parts}
                e.parts += [name for name, _ in parts]
    return expected


def copyright_faults(text, expected):
    """What is wrong in the copyright file as Debian's own parser reads it: a file whose paragraph
    lacks a licence or a holder it carries (the maker's among them), or names the maker's licence
    over other authors' work alone; a licence without its text; a text that Debian keeps that is
    copied in; a holder's line in a licence's text."""
    from debian.copyright import Copyright, MachineReadableFormatError, NotMachineReadableError
    try:
        parsed = Copyright(text.splitlines(keepends=True), strict=True)
    except (MachineReadableFormatError, NotMachineReadableError, ValueError) as error:
        return [f'not machine-readable: {error}']
    # A licence's text stands in its stand-alone paragraph, or in a Files paragraph that names it alone.
    texts = {p.license.synopsis: p.license.text for p in parsed.all_files_paragraphs() if p.license and p.license.text}
    texts.update({p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()})
    faults = []
    for path, e in expected.items():
        paragraph = parsed.find_files_paragraph(path.lstrip('/'))
        if paragraph is None or paragraph.license is None:
            faults.append(f'{path}: no paragraph')
            continue
        names = {n.strip() for n in re.split(r'\band\b', paragraph.license.synopsis)}
        if not e.licences <= names:
            faults.append(f'{path}: «{paragraph.license.synopsis}» lacks {sorted(e.licences - names)}')
        if OWN_LICENCE in names and not e.own:
            faults.append(f'{path}: «{paragraph.license.synopsis}» names {OWN_LICENCE} over other authors\' work')
        faults += [f'{path}: no holder «{h}»' for h in e.holders if h not in (paragraph.copyright or '')]
        faults += [f'{path}: the comment does not name {p}' for p in e.parts if p not in (paragraph.comment or '')]
        faults += [f'{path}: no text of {n}' for n in sorted(names) if not texts.get(n, '').strip()]
    for name, body in texts.items():
        common = os.path.join('/usr/share/common-licenses', name)
        if os.path.exists(common) and common not in body:
            faults.append(f'the text of {name} is not named by {common}')
        if re.search(r'^\s*Copyright\s*(\(c\)|©|\d{4})', body, re.M | re.I):
            faults.append(f'the text of {name} carries a holder\'s line')
    return faults


def check_copyright(tree, build):
    with open(tree + '/usr/share/doc/velkora/copyright', encoding='utf-8') as f:
        text = f.read()
    expected = expected_copyright(tree, build)
    faults = copyright_faults(text, expected)
    if faults:
        fail('the copyright file:\n' + '\n'.join(faults))
    # The check sees a program whose paragraph lacks the maker's licence.
    program = f'{PREFIX}/velkora'
    broken = re.sub(rf'(Files: {program.lstrip("/")}\n(?:\S.*\n| .*\n)*?License: ){OWN_LICENCE} and ', r'\1', text)
    if broken == text or not any(f.startswith(program + ':') for f in copyright_faults(broken, expected)):
        fail('the check of the copyright file does not see a program without the maker\'s licence')


def check_purge(deb):
    """Purged where nothing else lives in /opt, the package leaves /opt there (no package owns
    it, so dpkg removes it with the last files in it)."""
    with tempfile.TemporaryDirectory(prefix='velkora-purge-') as work:
        tree = private_root(work, deb)
        script = os.path.join(tree, 'var/lib/dpkg/info/velkora.postrm')
        postrm = open(script, encoding='utf-8').read() if os.path.exists(script) else '(none)'
        run(['dpkg', f'--root={tree}', '--force-not-root', '--force-script-chrootless', '--log=/dev/null',
             '--purge', 'velkora'])
        if not os.path.isdir(tree + '/opt') or os.path.exists(tree + PREFIX):
            fail(f'after the purge /opt is {"there" if os.path.isdir(tree + "/opt") else "gone"} '
                 f'and {PREFIX} {"there" if os.path.exists(tree + PREFIX) else "gone"}; the postrm reads:\n{postrm}')


def check_lintian(deb):
    """Debian's own check of the package: no error and no warning but the overrides'."""
    done = subprocess.run(['lintian', '--fail-on', 'error,warning', '--tag-display-limit', '0', deb],
                          capture_output=True, text=True)
    if done.returncode != 0:
        fail(f'lintian:\n{done.stdout}{done.stderr}')


# --- installed -----------------------------------------------------------------------------

def hiding_wrapper(ns, *others):
    """A command prefix that runs a program in a private mount namespace with the source and build
    folders (and `others`) empty, or nothing where the system allows no such namespace."""
    folders = ' '.join(f'"{os.path.realpath(f)}"' for f in (ROOT, ns.build, *others))
    # A build folder inside the source folder is hidden with it.
    script = f'for f in {folders}; do [ -d "$f" ] || continue; mount -t tmpfs none "$f" || exit 97; done; exec "$@"'
    wrap = ['unshare', '--user', '--map-root-user', '--mount', 'sh', '-c', script, 'hide']
    probe = subprocess.run([*wrap, 'true'], capture_output=True)
    if probe.returncode != 0:
        print('the source and build folders stay visible: no private mount namespace here')
        return ()
    return tuple(wrap)


def scan_fixture(work):
    """A scan of a page of Russian words in large type, as a PNG picture, and its words."""
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
    pdfmetrics.registerFont(TTFont('ScanSans', '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf'))
    words = ['ДОГОВОР', 'ПОСТАВКИ', 'ТОВАРА']
    pdf = os.path.join(work, 'скан.pdf')
    c = canvas.Canvas(pdf, pagesize=A4)
    c.setFont('ScanSans', 40)
    for i, word in enumerate(words):
        c.drawString(90, 700 - 80 * i, word)
    c.showPage()
    c.save()
    run(['pdftoppm', '-r', '150', '-gray', '-png', '-singlefile', pdf, os.path.join(work, 'скан')])
    return os.path.join(work, 'скан.png'), words


def digital_fixture(work):
    import window_fixtures
    path = os.path.join(work, 'договор.pdf')
    window_fixtures.contract(path)
    return path


def words_of(page_words):
    return ' '.join(word['text'] for word in page_words)


def mapped_from(pid, name):
    with open(f'/proc/{pid}/maps') as f:
        return {line.split(None, 5)[-1].strip() for line in f if line.rstrip().endswith('/' + name)}


def check_installed(ns):
    deb = deb_of(ns.out)
    version = run(['dpkg-deb', '-f', deb, 'Version']).strip()
    with tempfile.TemporaryDirectory(prefix='velkora-installed-') as work:
        tree = os.path.join(work, 'root')
        run(['dpkg-deb', '-x', deb, tree])
        prefix = tree + PREFIX
        pdf = digital_fixture(work)
        scan, words = scan_fixture(work)
        cmd = Cmd(prefix + '/velkora-cmd', private_home(), wrap=hiding_wrapper(ns))
        if cmd.ok('app_version') != version:
            fail(f'app_version: {cmd.ok("app_version")}')
        if not cmd.ok('third_party_notices').startswith(f'Велкора {version}: сторонние компоненты'):
            fail('third_party_notices does not answer the notices file')
        view = cmd.ok('open_document', path=pdf)
        if view['pageCount'] != 2 or 'plain words of page 1' not in words_of(cmd.ok('page_text', page=0)):
            fail(f'the digital PDF: {view["pageCount"]} pages, {words_of(cmd.ok("page_text", page=0))!r}')
        picture = os.path.join(work, 'страница.png')
        drawn = cmd.send({'picture': f'velkora://localhost/page/{view["id"]}/0/800', 'out': picture})
        if drawn.get('ok', {}).get('status') != 200 or png_size(picture)[0] != 800:
            fail(f'the page picture: {drawn}')
        cmd.ok('open_document', path=scan)
        cmd.send({'wait': 'jobs'})
        text = words_of(cmd.ok('page_text', page=0)).upper()
        found = [w for w in words if w in text]
        if len(found) < 2:
            fail(f'the scan was read as {text!r}')
        for library in ('libonnxruntime.so', 'libvelkora-pixel-ops.so'):
            if mapped_from(cmd.process.pid, library) != {f'{prefix}/{library}'}:
                fail(f'{library} was loaded from {mapped_from(cmd.process.pid, library)}')
        cmd.close()
        log = cmd.log()
        for line in (f'ресурсы: {prefix}', f'PDFium загружен: {prefix}/libpdfium.so', 'распознавание: модели загружены',
                     'разметка страницы: модель загружена', 'шрифты: набор загружен'):
            if line not in log:
                fail(f'the log lacks «{line}»:\n{log}')
        check_system_fonts(ns, prefix)
        check_carried_patterns(ns, tree, work)
        check_without_pdfium(ns, tree, pdf)


def table_fixture(work):
    """A parts list whose name column breaks «Наименование» and «металлический» with hyphens where
    the Russian patterns allow it, as a PDF."""
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
    pdfmetrics.registerFont(TTFont('TableSans', '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf'))
    rows = [(712, ['№', 'Наимено-', 'Ед.', 'Кол-во']), (700, [None, 'вание']),
            (688, ['1', 'Стол', 'шт.', '4']), (676, [None, 'письмен-']), (664, [None, 'ный']),
            (640, ['2', 'Шкаф', 'шт.', '2']), (628, [None, 'металли-']), (616, [None, 'ческий'])]
    path = os.path.join(work, 'таблица.pdf')
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont('TableSans', 10)
    for y, cells in rows:
        for x, text in zip((50, 100, 200, 300), cells):
            if text:
                c.drawString(x, y, text)
    c.drawString(50, 580, 'Итоговая сумма договора указана')
    c.showPage()
    c.save()
    return path


def token_texts(value):
    if isinstance(value, dict):
        return [value['text']] if isinstance(value.get('text'), str) and 'refs' in value else \
            [t for v in value.values() for t in token_texts(v)]
    return [t for v in value for t in token_texts(v)] if isinstance(value, list) else []


def compared_words(program, wrap, pdf):
    """The words of the PDF as the comparison reads them, against a plain text of one word."""
    cmd = Cmd(program, private_home(), wrap=wrap)
    other = write_text(pdf + '.txt', 'таблица\n')
    started = cmd.ok('compare_start', a={'kind': 'file', 'path': pdf}, b={'kind': 'file', 'path': other}, options={})
    cmd.send({'wait': 'jobs'})
    cmd.ok('compare_result', id=started['id'])
    words = token_texts(cmd.ok('compare_text', id=started['id'], side='a'))
    cmd.close()
    return words


def check_carried_patterns(ns, tree, work):
    """With the system's patterns hidden, the comparison joins the words a hyphen broke in a table
    cell by the patterns the package carries; without those, it leaves them broken."""
    if not hiding_wrapper(ns):
        print('the comparison reads the system\'s patterns: no private mount namespace here')
        return
    pdf = table_fixture(work)
    wrap = hiding_wrapper(ns, os.path.dirname(SYSTEM_PATTERNS))
    words = compared_words(tree + PREFIX + '/velkora-cmd', wrap, pdf)
    if not {'Наименование', 'письменный', 'металлический'} <= set(words):
        fail(f'with the carried patterns the table reads {words}')
    carried = tree + PREFIX + '/hyphen/hyph_ru_RU.dic'
    os.rename(carried, carried + '.away')
    try:
        words = compared_words(tree + PREFIX + '/velkora-cmd', wrap, pdf)
    finally:
        os.rename(carried + '.away', carried)
    if 'Наименование' in words:
        fail(f'without any patterns the table still reads {words}: the check proves nothing')


def font_catalog(program, wrap=()):
    cmd = Cmd(program, private_home(), wrap=wrap)
    faces = cmd.ok('font_catalog')
    cmd.close()
    return faces


def check_system_fonts(ns, prefix):
    """The installed font folder links to the system's fonts and gives the faces the build's own
    folder gives, in the same order."""
    installed = font_catalog(prefix + '/velkora-cmd', wrap=hiding_wrapper(ns))
    built = font_catalog(os.path.join(ns.build, 'apps/desktop/backend/velkora-cmd'))
    if not installed or installed != built:
        fail(f'the installed font set differs from the build\'s:\n{installed}\n{built}')


def check_without_pdfium(ns, tree, pdf):
    """A packaged program whose PDFium link is gone looks nowhere else: it says so in Russian."""
    os.remove(tree + PREFIX + '/libpdfium.so')
    cmd = Cmd(tree + PREFIX + '/velkora-cmd', private_home(), wrap=hiding_wrapper(ns))
    view = cmd.ok('open_document', path=pdf)
    drawn = cmd.send({'picture': f'velkora://localhost/page/{view["id"]}/0/800', 'out': os.path.join(tree, 'p.png')})
    cmd.close()
    log = cmd.log()
    missing = 'Растр недоступен: библиотека PDFium не найдена (искали: '
    if not drawn.get('err', '').startswith(missing) or 'PDFium не загружен: ' not in log:
        fail(f'without PDFium the page answers {drawn} and the log reads:\n{log}')
    if ns.build in log or ROOT in log:
        fail(f'without PDFium the program looked into the build:\n{log}')


def check_window(ns):
    import window_e2e
    deb = deb_of(ns.out)
    with tempfile.TemporaryDirectory(prefix='velkora-installed-window-') as work:
        tree = os.path.join(work, 'root')
        run(['dpkg-deb', '-x', deb, tree])
        path = window_e2e.document(work, 'страницы.pdf', 2)
        display = window_e2e.Display()
        command = [*hiding_wrapper(ns), tree + PREFIX + '/velkora', '--zamer', path]
        run_ = window_e2e.Run(display, command[0], work, 'installed', args=command[1:])
        try:
            shown = lambda: 'окно: замер: первая страница видна' in run_.output()
            if run_.serve(work, until=shown, seconds=90) is not None or not shown():
                fail(f'no first page picture:\n{run_.output()}')
            env = dict(os.environ, DISPLAY=display.name)
            windows = run(['xdotool', 'search', '--onlyvisible', '--pid', str(run_.process.pid)], env=env).split()
            props = [run(['xprop', '-len', '100000000', '-id', w, 'WM_CLASS', '_NET_WM_ICON'], env=env) for w in windows]
            main = [p for p in props if f'"{IDENTIFIER}"' in p]
            if not main:
                fail(f'no window of the class {IDENTIFIER}: {props}')
            for size in ('32 x 32', '256 x 256'):
                if f'Icon ({size})' not in main[0]:
                    fail(f'the window\'s icon has no {size} picture: {main[0][:300]}')
            print(re.search(r'окно: замер: (первая страница видна через \d+ мс)', run_.output()).group(1))
        finally:
            run_.kill()
            display.close()


# --- update --------------------------------------------------------------------------------

class Feed(http.server.ThreadingHTTPServer):
    """The update service on 127.0.0.1 over TLS: the feed, the package and its signature."""

    def __init__(self, work):
        super().__init__(('127.0.0.1', 0), FeedHandler)
        cert, key = os.path.join(work, 'feed.crt'), os.path.join(work, 'feed.key')
        run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1',
             '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert])
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.socket = context.wrap_socket(self.socket, server_side=True)
        self.cert = cert
        self.base = f'https://127.0.0.1:{self.server_address[1]}'
        self.files = {}
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.shutdown()
        self.server_close()


class FeedHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = self.server.files.get(self.path)
        if body is None:
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class Key:
    """A minisign key pair made for the test, without a password."""

    def __init__(self, work, name):
        self.secret, pub = os.path.join(work, f'{name}.key'), os.path.join(work, f'{name}.pub')
        run(['minisign', '-G', '-W', '-p', pub, '-s', self.secret])
        self.setting = base64.b64encode(open(pub, 'rb').read()).decode()

    def sign(self, work, data, comment):
        file = os.path.join(work, 'to-sign')
        with open(file, 'wb') as f:
            f.write(data)
        run(['minisign', '-S', '-s', self.secret, '-m', file, '-t', comment])
        return open(file + '.minisig', 'rb').read()


def installed_version(tree):
    return run(['dpkg-query', f'--admindir={tree}/var/lib/dpkg', '-W', '-f=${Version}', 'velkora'])


def dpkg_install(tree, deb):
    run(['dpkg', f'--root={tree}', '--force-not-root', '--force-depends', '--log=/dev/null', '-i', deb])


def sha256(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def offer(feed, version, package, signature, size=None):
    """Serves `package` with `signature` and a feed record of it, `size` given in place of its own."""
    url = f'/packages/velkora_{version}_amd64.deb'
    feed.files = {
        f'/api/v1/updates/astra/x86_64/{feed.current}': json.dumps({
            'version': version, 'notes': 'Исправления', 'pubDate': None, 'url': feed.base + url,
            'sha256': hashlib.sha256(package).hexdigest(), 'size': size or len(package), 'package': 'velkora',
        }).encode(),
        url: package,
        url + '.minisig': signature,
    }


def private_root(work, deb):
    """A folder with dpkg's database in which `deb` is installed, as on a user's machine."""
    tree = os.path.join(work, 'root')
    for folder in ('var/lib/dpkg/info', 'var/lib/dpkg/updates', 'var/lib/dpkg/triggers'):
        os.makedirs(os.path.join(tree, folder))
    open(os.path.join(tree, 'var/lib/dpkg/status'), 'w').close()
    dpkg_install(tree, deb)
    return tree


def write_text(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    return path


def refuse_bad_packages(cmd, feed, work, tree, release, other, package, version):
    """Offers a package of the wrong size, a changed package and one signed with another key: each
    is refused with its reason, and the installed version and program stay as they were."""
    program = tree + PREFIX + '/velkora-cmd'
    before, current = sha256(program), installed_version(tree)
    comment = f'velkora {version} astra x86_64'
    changed = bytearray(package)
    changed[len(changed) // 2] ^= 1
    refused = [
        ('the wrong size', package, release.sign(work, package, comment), len(package) + 1, DAMAGED),
        ('a changed package', bytes(changed), release.sign(work, package, comment), None, NOT_SIGNED),
        ('another key', package, other.sign(work, package, comment), None, NOT_SIGNED),
    ]
    for case, data, signature, size, error in refused:
        offer(feed, version, data, signature, size)
        info = cmd.ok('update_check_linux')
        if info is None or info['version'] != version:
            fail(f'{case}: the check offered {info}')
        answer = cmd.call('update_install_linux', info=info)
        if answer.get('err') != error:
            fail(f'{case}: {answer}')
        if installed_version(tree) != current or sha256(program) != before:
            fail(f'{case}: something was installed')
        print(f'{case}: refused with «{error}», {current} stays installed')


def install_signed_package(cmd, feed, work, tree, release, package, version):
    offer(feed, version, package, release.sign(work, package, f'velkora {version} astra x86_64'))
    info = cmd.ok('update_check_linux')
    cmd.events.clear()
    cmd.ok('update_install_linux', info=info)
    if installed_version(tree) != version:
        fail(f'dpkg has {installed_version(tree)} installed')
    progress = [e['payload'] for e in cmd.events if e['event'] == 'update-progress']
    if not progress or progress[-1] != {'done': len(package), 'total': len(package)}:
        fail(f'the progress: {progress}')
    print(f'the signed package installed {version}')


def check_update(ns):
    current = run(['dpkg-deb', '-f', deb_of(ns.out), 'Version']).strip()
    next_deb = deb_of(os.path.join(ns.out, 'next'))
    version = run(['dpkg-deb', '-f', next_deb, 'Version']).strip()
    with open(next_deb, 'rb') as f:
        package = f.read()
    with tempfile.TemporaryDirectory(prefix='velkora-update-') as work:
        tree = private_root(work, deb_of(ns.out))
        program = tree + PREFIX + '/velkora-cmd'
        release, other = Key(work, 'release'), Key(work, 'other')
        # The administrator's setting of the update key, beside the installed program.
        write_text(tree + PREFIX + '/ai-policy.json', json.dumps({'updatePublicKey': release.setting}))
        feed = Feed(work)
        feed.current = current
        try:
            home = private_home()
            switches = ['--update-service', feed.base, '--update-ca', feed.cert, '--os-release',
                        write_text(os.path.join(work, 'astra'), 'ID=astra\nID_LIKE=debian\n'), '--install-root', tree]
            cmd = Cmd(program, home, switches)
            document = digital_fixture(work)
            cmd.ok('open_document', path=document)
            refuse_bad_packages(cmd, feed, work, tree, release, other, package, version)
            install_signed_package(cmd, feed, work, tree, release, package, version)
            # What the interface does next: it keeps the open paths and restarts.
            cmd.ok('restore_paths_save', paths=cmd.ok('open_document_paths'))
            cmd.ok('app_restart')
            if cmd.process.wait(timeout=60) != 0:
                fail(f'the restart ended with {cmd.process.returncode}')
            again = Cmd(program, home, switches)
            if again.ok('restore_paths_take') != [document] or again.ok('open_document', path=document)['pageCount'] != 2:
                fail('the restarted program did not get the open document back')
            again.close()
        finally:
            feed.close()
        debian = Cmd(program, private_home(), ['--os-release', write_text(os.path.join(work, 'debian'), 'ID=debian\n')])
        if debian.call('update_check_linux') != {'err': DEBIAN_ANSWER}:
            fail('on Debian the check does not say where updates come from')
        debian.close()


CHECKS = {
    'build': check_build,
    'contents': check_contents,
    'installed': check_installed,
    'window': check_window,
    'update': check_update,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('check', choices=sorted(CHECKS))
    parser.add_argument('--build', required=True, help='the build folder')
    parser.add_argument('--out', required=True, help='where the packages are made')
    ns = parser.parse_args()
    ns.build = os.path.abspath(ns.build)
    ns.out = os.path.abspath(ns.out)
    try:
        CHECKS[ns.check](ns)
    except AssertionError as error:
        print(f'{ns.check}: {error}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
