#!/usr/bin/env python3
"""Compares text read off a screenshot with the text the installer should show.

    ocr_match.py equal READ EXPECTED       exit 0 when READ is EXPECTED
    ocr_match.py contains READ EXPECTED    exit 0 when READ holds EXPECTED

Tesseract mistakes some glyphs of the installer's typefaces for others from one run to the next
under load ("Oskel.dll" read as "Oskel.dil", the lone capital I as "|") and drops or adds spaces
next to punctuation. Both texts are folded first: case, the letters it confuses, typographic
quotes and every space. Whatever the fold cannot tell apart (a missing space that matters, the
drive key) is compared exactly by the caller.
"""
import sys

# Each group of glyphs that tesseract reads for one another becomes one of them.
CONFUSIONS = str.maketrans({
    "i": "l", "1": "l", "|": "l", "!": "l", "]": "l", "[": "l",
    "0": "o",
    "\u2018": "'", "\u2019": "'", "`": "'", "\u201c": '"', "\u201d": '"',
    "\u2014": "-", "\u2013": "-",
})


def fold(text):
    folded = text.lower().translate(CONFUSIONS)
    folded = "".join(folded.split())
    return folded.replace("rn", "m").replace("vv", "w")


def matches(mode, read, expected):
    if mode == "equal":
        return fold(read) == fold(expected)
    return fold(expected) in fold(read)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("equal", "contains"):
        print(__doc__, file=sys.stderr)
        return 2
    return 0 if matches(*sys.argv[1:]) else 1


if __name__ == "__main__":
    sys.exit(main())
