#!/usr/bin/env python3
"""Compares text read off a screenshot with the text the installer should show.

    ocr_match.py equal READ EXPECTED       exit 0 when READ is EXPECTED
    ocr_match.py contains READ EXPECTED    exit 0 when READ holds EXPECTED
    ocr_match.py section READ HEADING LINE...
                                           exit 0 when the lines of READ under HEADING, up to the
                                           next heading, are the LINEs in this order, each one
                                           equal (a path that merely contains another does not do)

Tesseract mistakes some glyphs of the installer's typefaces for others from one run to the next
under load ("Oskel.dll" read as "Oskel.dil", the lone capital I as "|") and drops or adds spaces
next to punctuation. Both texts are folded first: case, the letters it confuses, typographic
quotes and every space. Whatever the fold cannot tell apart (a missing space that matters, the
drive key) is compared exactly by the caller.
"""
import re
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


# Lines that open a section of the installer's boxes (the summary's, the end boxes').
HEADINGS = ("The following ", "Required additional space", "Please confirm")


def section(read, heading):
    """The non-empty lines of read under heading, up to the next heading; None without heading."""
    lines = [line for line in read.splitlines() if line.strip()]
    starts = [i for i, line in enumerate(lines) if fold(line) == fold(heading)]
    if not starts:
        return None
    found = []
    for line in lines[starts[0] + 1:]:
        if any(fold(line).startswith(fold(h)) for h in HEADINGS):
            break
        # A path too long for the box wraps: a line that starts no path goes on the one before.
        if found and not re.match(r"^([A-Za-z]:|\\\\|/)", line.strip()):
            found[-1] += " " + line.strip()
        else:
            found.append(line)
    return found


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "section":
        found = section(sys.argv[2], sys.argv[3])
        expected = sys.argv[4:]
        if found is not None and [fold(f) for f in found] == [fold(e) for e in expected]:
            return 0
        print("  under [%s] found: %s" % (sys.argv[3], found), file=sys.stderr)
        return 1
    if len(sys.argv) != 4 or sys.argv[1] not in ("equal", "contains"):
        print(__doc__, file=sys.stderr)
        return 2
    return 0 if matches(*sys.argv[1:]) else 1


if __name__ == "__main__":
    sys.exit(main())
