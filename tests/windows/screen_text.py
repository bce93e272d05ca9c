#!/usr/bin/env python3
"""Reads text off a screenshot of the installer under Wine, where no window exposes its text.

    screen_text.py SCREENSHOT BOX [BOX ...]       one line of text per BOX, each holding one line
    screen_text.py SCREENSHOT --block BOX         the lines of text inside BOX
    screen_text.py SCREENSHOT --drive-key BOX     the drive key of the summary's space line
                                                  ("on 'C:\\ ': ..."), quoted, with its trailing space
    screen_text.py SCREENSHOT --find WORD BOX     "X Y", the centre of WORD in BOX in screen pixels
                                                  (a button to click); exit code 1 when it is not there

A BOX is X,Y,W,H in screen pixels, with ",dark" for light text on a dark ground. The boxes are
cut out with ImageMagick, enlarged four times and read by one tesseract run. Xvfb draws the same
pixels every run, so a reading that is right once stays right.

Tesseract drops spaces next to punctuation, so the drive key is rebuilt from the glyph boxes:
a gap between the backslash and the closing quote at least half as wide as the space before
the opening quote is a space.
"""
import argparse
import os
import subprocess
import sys
import tempfile

SCALE = 4


def parse_box(text):
    parts = text.split(",")
    if len(parts) not in (4, 5) or (len(parts) == 5 and parts[4] != "dark"):
        raise argparse.ArgumentTypeError(f"not X,Y,W,H[,dark]: {text}")
    return tuple(int(p) for p in parts[:4]), len(parts) == 5


def prepare(screenshot, boxes, folder):
    """Cuts every box out of the screenshot in one ImageMagick run; returns the image files."""
    command = ["convert", screenshot]
    images = []
    for i, ((x, y, w, h), dark) in enumerate(boxes):
        image = os.path.join(folder, f"box{i}.png")
        command += ["(", "+clone", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                    "-resize", f"{SCALE * 100}%", "-colorspace", "Gray", "-normalize"]
        command += (["-negate"] if dark else []) + ["-write", image, "+delete", ")"]
        images.append(image)
    subprocess.run(command + ["null:"], check=True)
    return images


def read_lines(images, folder):
    """One line of text per image (one tesseract run over a list of images)."""
    listing = os.path.join(folder, "images.txt")
    with open(listing, "w", encoding="utf-8") as f:
        f.write("\n".join(images) + "\n")
    result = subprocess.run(["tesseract", listing, "-", "--psm", "7"],
                            check=True, capture_output=True, text=True)
    pages = result.stdout.split("\f")
    return [" ".join(line.strip() for line in page.splitlines() if line.strip()) for page in pages[:len(images)]]


def read_block(image):
    result = subprocess.run(["tesseract", image, "-", "--psm", "6"],
                            check=True, capture_output=True, text=True)
    return "\n".join(line.rstrip() for line in result.stdout.splitlines() if line.strip())


def read_boxes(image, folder):
    """Returns one (char, left, bottom, right, top) per glyph, in reading order."""
    base = os.path.join(folder, "glyphs")
    subprocess.run(["tesseract", image, base, "--psm", "6", "-c", "tessedit_create_boxfile=1"],
                   check=True, capture_output=True)
    glyphs = []
    with open(base + ".box", encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").rsplit(" ", 5)
            if len(parts) == 6:
                glyphs.append((parts[0], int(parts[1]), int(parts[2]), int(parts[3]), int(parts[4])))
    return glyphs


def find_word(image, word):
    """The centre of word in image, in the image's pixels, or None. Buttons' shaded faces and
    borders read as noise: black and white first."""
    subprocess.run(["convert", image, "-threshold", "55%", image], check=True)
    result = subprocess.run(["tesseract", image, "-", "--psm", "7", "tsv"],
                            check=True, capture_output=True, text=True)
    for line in result.stdout.splitlines()[1:]:
        parts = line.split("\t")
        if len(parts) == 12 and parts[11].strip().lower() == word.lower():
            left, top, width, height = (int(p) for p in parts[6:10])
            return left + width // 2, top + height // 2
    return None


def drive_key(glyphs):
    chars = [g[0] for g in glyphs]
    for i in range(1, len(chars) - 4):
        if chars[i:i + 4] == ["'", "C", ":", "\\"] and chars[i + 4] == "'":
            before, opening, backslash, closing = glyphs[i - 1], glyphs[i], glyphs[i + 3], glyphs[i + 4]
            space = opening[1] - before[3]
            gap = closing[1] - backslash[3]
            if space <= 0:
                break
            return "C:\\ " if gap * 2 >= space else "C:\\"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("screenshot")
    parser.add_argument("boxes", nargs="+", type=parse_box, metavar="BOX")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--block", action="store_true", help="one BOX holding several lines")
    mode.add_argument("--drive-key", action="store_true", help="one BOX holding the summary")
    mode.add_argument("--find", metavar="WORD", help="where WORD is in one BOX")
    args = parser.parse_args()
    if (args.block or args.drive_key or args.find) and len(args.boxes) != 1:
        parser.error("--block, --drive-key and --find read one BOX")

    with tempfile.TemporaryDirectory() as folder:
        images = prepare(args.screenshot, args.boxes, folder)
        if args.find:
            centre = find_word(images[0], args.find)
            if centre is None:
                print(f"no {args.find} found", file=sys.stderr)
                return 1
            (x, y, _, _), _ = args.boxes[0]
            print(x + centre[0] // SCALE, y + centre[1] // SCALE)
        elif args.drive_key:
            key = drive_key(read_boxes(images[0], folder))
            if key is None:
                print("no drive key found", file=sys.stderr)
                return 1
            print(f"'{key}'")
        elif args.block:
            print(read_block(images[0]))
        else:
            for line in read_lines(images, folder):
                print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
