#!/usr/bin/python3
"""Converts the interface fonts from their npm packages into TrueType files.

Usage: convert_fonts.py DMSANS_PACKAGE LUCIDE_PACKAGE OUTPUT_DIR

DM Sans: the latin 400, 600 and 700 WOFF files become TrueType (the WOFF2
files are a different build). Lucide: the icons the interface uses are
subset by name and given fixed code points of our own, because the
package's code points move between releases. Run with Debian's
/usr/bin/python3 and its python3-fonttools.
"""
import json
import logging
import os
import sys

from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

WEIGHTS = {
    "DMSans-Regular.ttf": "400",
    "DMSans-SemiBold.ttf": "600",
    "DMSans-Bold.ttf": "700",
}

# Our code point -> Lucide icon name. The program's glyph constants use these.
ICONS = {
    0xE140: "play",
    0xE14C: "rotate-ccw",
    0xE158: "settings",
    0xE112: "log-out",
    0xE247: "folder-open",
    0xE070: "check",
    0xE1B2: "x",
}
ICON_RANGE = (0xE000, 0xE5FF)


def fail(message):
    sys.exit("convert_fonts: " + message)


def convert_dm_sans(package, out_dir):
    for name, weight in WEIGHTS.items():
        source = os.path.join(package, "files", "dm-sans-latin-%s-normal.woff" % weight)
        if not os.path.isfile(source):
            fail("missing " + source)
        font = TTFont(source, recalcTimestamp=False)
        font.flavor = None
        font.save(os.path.join(out_dir, name), reorderTables=True)


def subset_icons(package, out_dir):
    font_dir = os.path.join(package, "font")
    with open(os.path.join(font_dir, "codepoints.json"), encoding="utf-8") as f:
        codepoints = json.load(f)
    font = TTFont(os.path.join(font_dir, "lucide.ttf"), recalcTimestamp=False)
    # The subsetter cannot handle these tables of this font; the icons need none of them.
    for tag in ("GSUB", "GPOS", "GDEF"):
        if tag in font:
            del font[tag]
    package_cmap = font.getBestCmap()
    glyph_of = {}
    for ours, icon in ICONS.items():
        if not ICON_RANGE[0] <= ours <= ICON_RANGE[1]:
            fail("code point %04X of %s is outside the icon range" % (ours, icon))
        if icon not in codepoints:
            fail("icon %s is not in the package" % icon)
        glyph = package_cmap.get(codepoints[icon])
        if glyph is None:
            fail("icon %s (U+%04X) has no glyph in lucide.ttf" % (icon, codepoints[icon]))
        glyph_of[ours] = glyph

    options = Options()
    options.layout_features = []
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = False
    options.drop_tables += ["FFTM"]
    subsetter = Subsetter(options=options)
    subsetter.populate(glyphs=sorted(set(glyph_of.values())))
    subsetter.subset(font)

    table = cmap_format_4(4)
    table.platformID, table.platEncID, table.language = 3, 1, 0
    table.cmap = dict(glyph_of)
    unicode_table = cmap_format_4(4)
    unicode_table.platformID, unicode_table.platEncID, unicode_table.language = 0, 3, 0
    unicode_table.cmap = dict(glyph_of)
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = [unicode_table, table]
    font["cmap"] = cmap
    os2 = font["OS/2"]
    os2.usFirstCharIndex = min(glyph_of)
    os2.usLastCharIndex = max(glyph_of)
    font.save(os.path.join(out_dir, "lucide-icons.ttf"), reorderTables=True)


def main():
    # DM Sans's post table carries two stray bytes; fontTools reports it on every load.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    if len(sys.argv) != 4:
        fail("usage: convert_fonts.py DMSANS_PACKAGE LUCIDE_PACKAGE OUTPUT_DIR")
    dm_sans, lucide, out_dir = sys.argv[1:]
    os.makedirs(out_dir, exist_ok=True)
    convert_dm_sans(dm_sans, out_dir)
    subset_icons(lucide, out_dir)


if __name__ == "__main__":
    main()
