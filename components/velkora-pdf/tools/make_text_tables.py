#!/usr/bin/python3
"""Writes the generated tables of the text code into src/text/generated/:

  glyph_tables.hpp      the built-in simple-font encodings and the glyph list, from Ghostscript's
                        encoding resources (Resource/Init/gs_std_e.ps, gs_il1_e.ps, gs_wan_e.ps,
                        gs_mro_e.ps, gs_sym_e.ps: StandardEncoding, ISOLatin1Encoding as a building
                        block of WinAnsiEncoding, WinAnsiEncoding, MacRomanEncoding and the Symbol
                        font's encoding) and from fontTools (fontTools.agl: the text of the glyph
                        list; fontTools.encodings.MacRoman: the Mac OS Roman names that fill the 15
                        codes the PDF MacRomanEncoding leaves empty);
  standard_metrics.hpp  the advance widths of the fourteen standard fonts, which measure simple
                        fonts named after them that have neither /Widths nor a font program; read
                        from the AFM files of the metric-compatible URW base 35 fonts.

The data come from Debian packages that scripts/setup installs: ghostscript, python3-fonttools
and fonts-urw-base35.

Usage: make_text_tables.py SRC_TEXT_GENERATED_DIR [--check]
With --check the script writes nothing and fails when a header differs from what it would write.
"""

import glob
import os
import re
import sys

def header_start(comment):
    """The first lines of a generated header: its comment, includes and namespace."""
    return ["#pragma once", *comment, "", "#include <array>", "#include <cstdint>",
            "#include <string_view>", "", "namespace velkora::pdf::detail {", ""]


# Encodings and the glyph list.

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
        sys.exit("make_text_tables: Ghostscript's resource folder is missing (package ghostscript)")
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
            sys.exit(f"make_text_tables: unexpected token {token!r} in {path}")
    if len(names) != 256:
        sys.exit(f"make_text_tables: {name} in {path} has {len(names)} entries, not 256")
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


def render_glyph_tables():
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
            sys.exit(f"make_text_tables: {name} has {count} names, expected {expected}")
    glyphs = glyph_list()
    if len(glyphs) != EXPECTED_GLYPH_LIST_SIZE:
        sys.exit(f"make_text_tables: the glyph list has {len(glyphs)} entries")

    out = header_start([
        "// Generated by tools/make_text_tables.py from Ghostscript's encoding resources and the",
        "// glyph list of fontTools; do not edit by hand. An empty name is a code without a glyph.",
    ])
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


# Widths of the standard fonts.

AFM_DIR = "/usr/share/fonts/type1/urw-base35"

FONTS = [
    ("Courier", "NimbusMonoPS-Regular"),
    ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"),
    ("Helvetica", "NimbusSans-Regular"),
    ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Helvetica-Oblique", "NimbusSans-Italic"),
    ("Symbol", "StandardSymbolsPS"),
    ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Times-Italic", "NimbusRoman-Italic"),
    ("Times-Roman", "NimbusRoman-Regular"),
    ("ZapfDingbats", "D050000L"),
]


def read_afm(path):
    """(code or -1, name, width) of each character metric line."""
    metrics = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = dict(
                part.strip().split(" ", 1) for part in line.split(";") if part.strip()
            )
            metrics.append((int(fields["C"]), fields["N"], int(float(fields["WX"]))))
    return metrics


def identifier(name):
    return "k" + name.replace("-", "") + "Metrics"


def render_metrics():
    out = header_start([
        "// Generated by tools/make_text_tables.py from the AFM files of fonts-urw-base35; do not",
        "// edit by hand. Widths are in thousandths of an em.",
    ]) + [
        "struct GlyphWidth {",
        "    std::string_view name;",
        "    std::uint16_t width;",
        "};",
        "",
    ]
    for font, file in FONTS:
        path = os.path.join(AFM_DIR, file + ".afm")
        if not os.path.exists(path):
            sys.exit(f"make_text_tables: {path} is missing (package fonts-urw-base35)")
        metrics = read_afm(path)
        by_name = sorted({name: width for _, name, width in metrics}.items(),
                         key=lambda item: item[0].encode("ascii"))
        by_code = [0] * 256
        for code, _, width in metrics:
            if 0 <= code < 256:
                by_code[code] = width
        name = identifier(font)
        out.append(f"// {font}: {len(by_name)} glyphs, sorted by name.")
        out.append(f"inline constexpr std::array<GlyphWidth, {len(by_name)}> {name}ByName = {{{{")
        for glyph, width in by_name:
            out.append(f'    {{"{glyph}", {width}}},')
        out.append("}};")
        out.append(f"// {font}: widths by the font's built-in code, 0 where none.")
        out.append(f"inline constexpr std::array<std::uint16_t, 256> {name}ByCode = {{")
        for row in range(0, 256, 16):
            out.append("    " + ", ".join(str(w) for w in by_code[row : row + 16]) + ",")
        out.append("};")
        out.append("")
    out.append("struct StandardFontTable {")
    out.append("    std::string_view font;")
    out.append("    const GlyphWidth* by_name;")
    out.append("    std::size_t by_name_size;")
    out.append("    const std::array<std::uint16_t, 256>* by_code;")
    out.append("};")
    out.append("")
    out.append("// Sorted by font name.")
    out.append(f"inline constexpr std::array<StandardFontTable, {len(FONTS)}> kStandardFonts = {{{{")
    for font, _ in FONTS:
        name = identifier(font)
        out.append(f'    {{"{font}", {name}ByName.data(), {name}ByName.size(), &{name}ByCode}},')
    out.append("}};")
    out.append("")
    out.append("}  // namespace velkora::pdf::detail")
    out.append("")
    return "\n".join(out)


HEADERS = {
    "glyph_tables.hpp": render_glyph_tables,
    "standard_metrics.hpp": render_metrics,
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    check = "--check" in sys.argv[2:]
    for name, render in HEADERS.items():
        path = os.path.join(folder, name)
        text = render()
        if check:
            with open(path, encoding="ascii") as f:
                if f.read() != text:
                    sys.exit(f"make_text_tables: {path} is not what the generator writes")
            continue
        with open(path, "w", encoding="ascii") as f:
            f.write(text)


if __name__ == "__main__":
    main()
