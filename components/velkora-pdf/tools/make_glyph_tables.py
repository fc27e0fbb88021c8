#!/usr/bin/python3
"""Writes src/text/glyph_tables.hpp: the built-in simple-font encodings and the glyph list.

The data come from two Debian packages that scripts/setup installs:
  ghostscript        Resource/Init/gs_std_e.ps, gs_il1_e.ps, gs_wan_e.ps, gs_mro_e.ps and
                     gs_sym_e.ps: the StandardEncoding, ISOLatin1Encoding (only as a building
                     block of WinAnsiEncoding), WinAnsiEncoding, MacRomanEncoding and the Symbol
                     font's encoding, as PostScript encoding vectors;
  python3-fonttools  fontTools.agl: the text of the glyph list (glyphlist.txt), and
                     fontTools.encodings.MacRoman: the Mac OS Roman glyph names, which fill the
                     15 codes that the PDF MacRomanEncoding leaves empty.

Usage: make_glyph_tables.py OUTPUT [--check]
With --check the script writes nothing and fails when OUTPUT differs from what it would write.
"""

import glob
import os
import re
import sys

GHOSTSCRIPT_INIT = "/usr/share/ghostscript/*/Resource/Init"

# How many names each table holds; a different count means the source data changed.
EXPECTED_COUNTS = {
    "StandardEncoding": 149,
    "WinAnsiEncoding": 224,
    "MacRomanEncoding": 223,
    "SymbolEncoding": 189,
}
EXPECTED_GLYPH_LIST_SIZE = 4200


def ghostscript_init_dir():
    dirs = sorted(glob.glob(GHOSTSCRIPT_INIT))
    if not dirs:
        sys.exit("make_glyph_tables: Ghostscript's resource folder is missing (package ghostscript)")
    return dirs[-1]


def postscript_tokens(text):
    text = re.sub(r"%[^\n\r]*", " ", text)
    return re.findall(r"/[^\s/\[\]{}()<>%]+|[^\s/\[\]{}()<>%]+|[\[\]{}]", text)


def read_encoding(path, name, known):
    """Evaluates the encoding vector `name` of one Ghostscript file.

    The files build a vector from literal names and from slices of earlier vectors
    ("StandardEncoding 0 45 getinterval aload pop"); the vector ends at "256"."""
    with open(path, encoding="latin-1") as f:
        tokens = postscript_tokens(f.read())
    start = tokens.index("/" + name) + 1
    names = []
    i = start
    while tokens[i] != "256":
        token = tokens[i]
        if token.startswith("/"):
            names.append(token[1:])
            i += 1
        elif token in known and tokens[i + 3 : i + 6] == ["getinterval", "aload", "pop"]:
            first, count = int(tokens[i + 1]), int(tokens[i + 2])
            names.extend(known[token][first : first + count])
            i += 6
        else:
            sys.exit(f"make_glyph_tables: unexpected token {token!r} in {path}")
    if len(names) != 256:
        sys.exit(f"make_glyph_tables: {name} in {path} has {len(names)} entries, not 256")
    return [None if n == ".notdef" else n for n in names]


def mac_roman_encoding(gs_mac_roman):
    """The PDF MacRomanEncoding with its 15 empty codes named as in Mac OS Roman."""
    from fontTools.encodings.MacRoman import MacRoman

    table = list(gs_mac_roman)
    for code in range(0x80, 0x100):
        if table[code] is None:
            table[code] = MacRoman[code]
    return table


def glyph_list():
    """The glyph list's names that map to exactly one code point, sorted by their bytes."""
    from fontTools import agl

    entries = {}
    for line in agl._aglText.splitlines():
        if not line or line.startswith("#"):
            continue
        name, code_points = line.split(";")
        code_points = code_points.split()
        if len(code_points) == 1:
            entries[name] = int(code_points[0], 16)
    return sorted(entries.items(), key=lambda item: item[0].encode("ascii"))


def cxx_table(identifier, names):
    lines = [f"inline constexpr std::array<std::string_view, 256> {identifier} = {{"]
    for row in range(0, 256, 4):
        cells = []
        for code in range(row, row + 4):
            cells.append(f'"{names[code]}"' if names[code] else '""')
        lines.append("    " + ", ".join(cells) + f",  // 0x{row:02X}")
    lines.append("};")
    return "\n".join(lines)


def render():
    init = ghostscript_init_dir()
    known = {}
    for file, name in [
        ("gs_std_e.ps", "StandardEncoding"),
        ("gs_il1_e.ps", "ISOLatin1Encoding"),
        ("gs_wan_e.ps", "WinAnsiEncoding"),
        ("gs_mro_e.ps", "MacRomanEncoding"),
        ("gs_sym_e.ps", "SymbolEncoding"),
    ]:
        vector = read_encoding(os.path.join(init, file), name, known)
        # Later files slice earlier vectors with ".notdef" in place, as PostScript sees them.
        known[name] = [n if n else ".notdef" for n in vector]
    tables = {name: [None if n == ".notdef" else n for n in known[name]] for name in EXPECTED_COUNTS}
    tables["MacRomanEncoding"] = mac_roman_encoding(tables["MacRomanEncoding"])
    for name, expected in EXPECTED_COUNTS.items():
        count = sum(1 for n in tables[name] if n)
        if count != expected:
            sys.exit(f"make_glyph_tables: {name} has {count} names, expected {expected}")
    glyphs = glyph_list()
    if len(glyphs) != EXPECTED_GLYPH_LIST_SIZE:
        sys.exit(f"make_glyph_tables: the glyph list has {len(glyphs)} entries")

    out = [
        "#pragma once",
        "// Generated by tools/make_glyph_tables.py from Ghostscript's encoding resources and the",
        "// glyph list of fontTools; do not edit by hand. An empty name is a code without a glyph.",
        "",
        "#include <array>",
        "#include <cstdint>",
        "#include <string_view>",
        "",
        "namespace velkora::pdf::detail {",
        "",
    ]
    for name, identifier in [
        ("StandardEncoding", "kStandardEncodingNames"),
        ("WinAnsiEncoding", "kWinAnsiEncodingNames"),
        ("MacRomanEncoding", "kMacRomanEncodingNames"),
        ("SymbolEncoding", "kSymbolEncodingNames"),
    ]:
        out.append(cxx_table(identifier, tables[name]))
        out.append("")
    out.append("struct GlyphListEntry {")
    out.append("    std::string_view name;")
    out.append("    char32_t code_point;")
    out.append("};")
    out.append("")
    out.append("// Sorted by the names' bytes.")
    out.append(f"inline constexpr std::array<GlyphListEntry, {len(glyphs)}> kGlyphList = {{{{")
    for name, code_point in glyphs:
        out.append(f'    {{"{name}", 0x{code_point:04X}}},')
    out.append("}};")
    out.append("")
    out.append("}  // namespace velkora::pdf::detail")
    out.append("")
    return "\n".join(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    output = sys.argv[1]
    text = render()
    if "--check" in sys.argv[2:]:
        with open(output, encoding="ascii") as f:
            if f.read() != text:
                sys.exit(f"make_glyph_tables: {output} is not what the generator writes")
        return
    with open(output, "w", encoding="ascii") as f:
        f.write(text)


if __name__ == "__main__":
    main()
