#!/usr/bin/python3
"""Derives the program's Persian UI font from Vazirmatn.

The program's texts are written with the Arabic yeh (U+064A) and Arabic kaf
(U+0643), as the fonts they were written for drew them the Persian way. Our
derived family draws those two letters with the glyphs of the Persian yeh
(U+06CC) and keheh (U+06A9), so a Persian reader sees familiar letters while
the texts keep their characters exactly. Only the character map and the
family name change; the glyphs and the shaping tables stay Vazirmatn's.

usage: derive_font.py SOURCE.ttf TARGET.ttf STYLE   (STYLE: Regular or Bold)
"""
import sys

from fontTools.ttLib import TTFont

FAMILY = "Velora Vazirmatn"
SAME_GLYPH = {0x064A: 0x06CC, 0x0643: 0x06A9}


def main(source, target, style):
    font = TTFont(source)
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for arabic, persian in SAME_GLYPH.items():
            if persian in table.cmap:
                table.cmap[arabic] = table.cmap[persian]
    names = font["name"]
    postscript = FAMILY.replace(" ", "") + "-" + style
    for record in list(names.names):
        if record.nameID in (1, 16):
            names.setName(FAMILY, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 4:
            names.setName(FAMILY + " " + style, 4, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName(postscript, 6, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 3:
            names.setName(postscript, 3, record.platformID, record.platEncID, record.langID)
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
