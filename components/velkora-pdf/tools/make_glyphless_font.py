#!/usr/bin/python3
"""Writes src/text/generated/glyphless_font_data.hpp: the TrueType program of the invisible text
layer's font, built here table by table.

The program only has to be a valid TrueType font: the layer maps every CID to glyph 0 and draws
in render mode 3, so no glyph is ever seen.
It holds ten tables and is 572 bytes long:

  OS/2  version 3, weight 400, only the REGULAR bit of fsSelection, no character range
  cmap  a Macintosh Roman and a Windows Symbol record, both on one format 6 subtable mapping
        no character
  glyf  glyph 0 empty, glyph 1 one rectangle contour 1024 wide and 2048 high
  head  2048 units per em, bounding box 0 0 1024 2048, short loca offsets
  hhea  ascender 2048, descender -1, two horizontal metrics
  hmtx  both glyphs advance 1024, half an em: the /DW 500 of the font in PDF, since some
        readers measure characters by the program's advance rather than by the PDF widths
  loca  short offsets
  maxp  version 1.0, two glyphs
  name  the version string "Version 1.0" in a Unicode, a Macintosh and a Windows record
  post  version 1, italic angle 0, fixed pitch

Only the Python standard library is used, so every byte is chosen here; fontTools and FreeType
check the result in the tests.

Usage: make_glyphless_font.py SRC_TEXT_GENERATED_DIR [--check]
With --check the script writes nothing and fails when the header differs from what it would write.
"""

import os
import struct
import sys

UNITS_PER_EM = 2048
BOX_WIDTH = 1024
BOX_HEIGHT = 2048
VERSION_TEXT = "Version 1.0"


def os2_table():
    return struct.pack(
        ">HhHHH" + "h" * 11 + "10s4I4sHHHhhhHHIIhhHHH",
        3,                 # version
        BOX_WIDTH,         # xAvgCharWidth
        400,               # usWeightClass
        5,                 # usWidthClass: medium
        0,                 # fsType: installable
        1331, 1433, 0, 286,    # subscript size x, y, offset x, y
        1331, 1433, 0, 983,    # superscript size x, y, offset x, y
        102, 530,          # strikeout size and position
        0,                 # sFamilyClass
        bytes(10),         # panose
        0, 0, 0, 0,        # ulUnicodeRange1-4: no character range
        b"VLKR",           # achVendID
        0x0040,            # fsSelection: REGULAR only
        0, 0,              # usFirstCharIndex, usLastCharIndex
        UNITS_PER_EM, -1, 0,   # sTypoAscender, sTypoDescender, sTypoLineGap
        UNITS_PER_EM, 1,   # usWinAscent, usWinDescent
        0, 0,              # ulCodePageRange1-2
        BOX_HEIGHT // 2,   # sxHeight
        BOX_HEIGHT,        # sCapHeight
        0, 0, 0)           # usDefaultChar, usBreakChar, usMaxContext


def cmap_table():
    subtable_offset = 4 + 2 * 8
    header = struct.pack(">HH", 0, 2)
    records = struct.pack(">HHI", 1, 0, subtable_offset) + struct.pack(">HHI", 3, 0, subtable_offset)
    format6 = struct.pack(">HHHHH", 6, 10, 0, 0, 0)  # format, length, language, firstCode, entryCount
    return header + records + format6


def glyph_one():
    # One contour through (0, 0), (0, 2048), (1024, 2048), (1024, 0); every point on the curve.
    on_curve, x_same, y_same = 0x01, 0x10, 0x20
    flags = bytes([on_curve | x_same | y_same, on_curve | x_same, on_curve | y_same,
                   on_curve | x_same])
    xs = struct.pack(">h", BOX_WIDTH)
    ys = struct.pack(">hh", BOX_HEIGHT, -BOX_HEIGHT)
    header = struct.pack(">hhhhh", 1, 0, 0, BOX_WIDTH, BOX_HEIGHT)
    return header + struct.pack(">HH", 3, 0) + flags + xs + ys


def head_table():
    return struct.pack(
        ">IIIIHHqqhhhhHHhhh",
        0x00010000,        # version
        0x00010000,        # fontRevision
        0,                 # checkSumAdjustment, filled in once the font is whole
        0x5F0F3CF5,        # magicNumber
        0x000B,            # flags: baseline at y 0, left side bearing at x 0, integer scaling
        UNITS_PER_EM,
        0, 0,              # created, modified: kept fixed so the bytes never change
        0, 0, BOX_WIDTH, BOX_HEIGHT,
        0,                 # macStyle
        8,                 # lowestRecPPEM
        2,                 # fontDirectionHint
        0,                 # indexToLocFormat: short offsets
        0)                 # glyphDataFormat


def hhea_table():
    return struct.pack(
        ">IhhhHhhhhhhhhhhhH",
        0x00010000,
        UNITS_PER_EM, -1, 0,   # ascender, descender, lineGap
        BOX_WIDTH,         # advanceWidthMax
        0, 0, BOX_WIDTH,   # minLeftSideBearing, minRightSideBearing, xMaxExtent
        1, 0, 0,           # caretSlopeRise, caretSlopeRun, caretOffset
        0, 0, 0, 0,        # reserved
        0,                 # metricDataFormat
        2)                 # numberOfHMetrics


def maxp_table():
    return struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)


def name_table():
    utf16 = VERSION_TEXT.encode("utf-16-be")
    roman = VERSION_TEXT.encode("ascii")
    version_id = 5
    records = [
        (0, 3, 0, version_id, len(utf16), 0),              # Unicode 2.0 BMP
        (1, 0, 0, version_id, len(roman), len(utf16)),     # Macintosh Roman, English
        (3, 1, 0x0409, version_id, len(utf16), 0),         # Windows Unicode BMP, US English
    ]
    header = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    body = b"".join(struct.pack(">HHHHHH", *record) for record in records)
    return header + body + utf16 + roman


def post_table():
    return struct.pack(">IIhhIIIII", 0x00010000, 0, -100, 50, 1, 0, 0, 0, 0)


def checksum(data):
    data = data + bytes(-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def build_font():
    glyph = glyph_one()
    tables = {
        b"OS/2": os2_table(),
        b"cmap": cmap_table(),
        b"glyf": glyph,
        b"head": head_table(),
        b"hhea": hhea_table(),
        b"hmtx": struct.pack(">HhHh", BOX_WIDTH, 0, BOX_WIDTH, 0),
        b"loca": struct.pack(">HHH", 0, 0, len(glyph) // 2),
        b"maxp": maxp_table(),
        b"name": name_table(),
        b"post": post_table(),
    }
    tags = sorted(tables)
    count = len(tags)
    entry_selector = count.bit_length() - 1
    search_range = 16 << entry_selector
    directory = struct.pack(">IHHHH", 0x00010000, count, search_range, entry_selector,
                            count * 16 - search_range)
    offset = len(directory) + 16 * count
    records, body = b"", b""
    for tag in tags:
        data = tables[tag]
        records += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + bytes(-len(data) % 4)
    font = bytearray(directory + records + body)
    head_at = len(directory) + 16 * count + sum(
        len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index(b"head")])
    struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def header_text(font):
    lines = [
        "#pragma once",
        "// Generated by tools/make_glyphless_font.py; do not edit by hand. The TrueType program of",
        "// the invisible text layer's font: ten tables, two glyphs, no character mapped.",
        "",
        "#include <array>",
        "#include <cstdint>",
        "",
        "namespace velkora::pdf::detail {",
        "",
        f"inline constexpr std::array<std::uint8_t, {len(font)}> kGlyphlessFontProgram = {{",
    ]
    for start in range(0, len(font), 16):
        row = font[start:start + 16]
        lines.append("    " + ", ".join(f"0x{b:02X}" for b in row) + ",")
    lines += ["};", "", "}  // namespace velkora::pdf::detail", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--check"):
        sys.exit(__doc__)
    font = build_font()
    if len(font) != 572:
        sys.exit(f"the font program has {len(font)} bytes, not 572")
    path = os.path.join(sys.argv[1], "glyphless_font_data.hpp")
    text = header_text(font)
    if len(sys.argv) == 3:
        with open(path, encoding="utf-8") as existing:
            if existing.read() != text:
                sys.exit(f"{path} differs from what the script writes")
        return
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
