#!/usr/bin/env python3
"""Writes a deterministic corpus of plain-text files for the ID-scan benchmarks.

Lines of words, numbers, dates and amounts; now and then an ID number of one of the 13 kinds in
one of its layouts (with hyphens, spaces, no-break spaces, dashes or nothing between the
groups). The same options always give the same files.

    gen_corpus.py --out DIR [--total-mb 64] [--file-kb 512] [--seed 1] [--id-rate 0.002] [--same-ending]

With --same-ending every number of a kind ends in the same four characters (those of the first
number drawn for it), so that a scan for them finds every planted number: a corpus as dense in
findings as a log of card numbers.

Files are named corpus-00000.txt, ... and are UTF-8 without a byte-order mark (ASCII except
for the odd separator), CR LF line ends. A summary of what was planted goes to
DIR/planted.tsv: file, line number (1-based), kind, the number as written, its last four
characters.
"""

import argparse
import os
import random

WORDS = ("invoice account payment transfer customer order shipping address phone total balance "
         "statement reference note meeting report quarterly budget summary project client contract "
         "delivery update review schedule office annual policy number date amount due paid").split()

# The layouts of every kind; N digit, A letter, B letter or digit, ' ' and '-' separators.
LAYOUTS = {
    "social-security": ["NNN-NN-NNNN", "NNNNNNNNN", "NNN NN NNNN"],
    "credit-card": ["NNNN-NNNN-NNNN-NNNN", "NNNNNNNNNNNNNNNN", "NNNN NNNN NNNN NNNN",
                    "NNNN-NNNNNN-NNNNN", "NNNNNNNNNNNNNNN", "NNNN NNNNNN NNNNN"],
    "bank-account": ["N" * n for n in range(6, 32)],
    "nz-nhi": ["AAA-NNNN", "AAANNNN", "AAA NNNN"],
    "nz-ird": ["NN-NNN-NNN", "NNNNNNNN", "NN NNN NNN", "NNN-NNN-NNN", "NNNNNNNNN", "NNN NNN NNN"],
    "uk-nin": ["AANNNNNNA", "AANNNNNN", "AA NN NN NN"],
    "fr-insee": ["NNNNNBBNNNNNN NN", "NNNNNBBNNNNNNNN", "NNNNNBBNNNNNN-NN"],
    "de-tin": ["NN-NNNNNNN", "NNNNNNNNN", "NN NNNNNNN"],
    "es-dni": ["NNNNNNNN-A", "NNNNNNNNA", "NNNNNNNN A"],
    "it-fiscal": ["B" * 16],
    "au-tfn": ["NNN-NNN-NNN", "NNNNNNNNN", "NNN NNN NNN"],
    "ca-sin": ["NNN-NNN-NNN", "NNNNNNNNN", "NNN NNN NNN"],
}
SPACES = [" ", " ", "\u00a0"]
DASHES = ["-", "-", "-", "\u2013", "\u2014", "\u2012"]
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
DIGITS = "0123456789"


def id_number(rng, kind, ending=None):
    layout = rng.choice(LAYOUTS[kind])
    out = []
    # The places of the last four characters that are not separators.
    last = [i for i, p in enumerate(layout) if p in "NAB"][-4:]
    for i, p in enumerate(layout):
        if ending is not None and i in last:
            out.append(ending[last.index(i)])
            continue
        if p == "N":
            out.append(rng.choice(DIGITS))
        elif p == "A":
            out.append(rng.choice(LETTERS))
        elif p == "B":
            out.append(rng.choice(LETTERS + DIGITS))
        elif p == " ":
            out.append(rng.choice(SPACES))
        else:
            out.append(rng.choice(DASHES))
    text = "".join(out)
    plain = "".join(c for c in text if c not in SPACES + DASHES)
    return text, plain[-4:]


def filler(rng):
    roll = rng.random()
    if roll < 0.55:
        return rng.choice(WORDS)
    if roll < 0.70:
        return str(rng.randint(0, 99999))
    if roll < 0.80:
        return "%04d-%02d-%02d" % (rng.randint(1990, 2030), rng.randint(1, 12), rng.randint(1, 28))
    if roll < 0.90:
        return "%d.%02d" % (rng.randint(0, 99999), rng.randint(0, 99))
    if roll < 0.95:
        return "%d,%03d.%02d" % (rng.randint(1, 999), rng.randint(0, 999), rng.randint(0, 99))
    return "%02d:%02d" % (rng.randint(0, 23), rng.randint(0, 59))


def write_file(path, name, size_bytes, rng, id_rate, planted, endings=None):
    kinds = sorted(LAYOUTS)
    written = 0
    line_no = 0
    with open(path, "w", encoding="utf-8", newline="") as f:
        while written < size_bytes:
            line_no += 1
            tokens = []
            for _ in range(rng.randint(3, 14)):
                if rng.random() < id_rate:
                    kind = rng.choice(kinds)
                    number, last4 = id_number(rng, kind, endings[kind] if endings else None)
                    planted.append((name, line_no, kind, number, last4))
                    tokens.append(number)
                else:
                    tokens.append(filler(rng))
            line = " ".join(tokens) + "\r\n"
            f.write(line)
            written += len(line.encode("utf-8"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True, help="output folder (created)")
    ap.add_argument("--total-mb", type=float, default=64.0, help="total size in MiB")
    ap.add_argument("--file-kb", type=float, default=512.0, help="size of each file in KiB")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--id-rate", type=float, default=0.002, help="chance of an ID number per token")
    ap.add_argument("--same-ending", action="store_true", help="every number of a kind ends alike")
    args = ap.parse_args()
    if args.total_mb <= 0 or args.file_kb <= 0:
        ap.error("sizes must be positive")

    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(args.seed)
    endings = None
    if args.same_ending:
        # Drawn from a generator of their own, so the rest of the corpus is as without the option.
        ending_rng = random.Random(args.seed + 1)
        endings = {}
        for kind in sorted(LAYOUTS):
            layout = [p for p in ending_rng.choice(LAYOUTS[kind]) if p in "NAB"]
            endings[kind] = "".join(ending_rng.choice(DIGITS if p == "N" else LETTERS if p == "A" else LETTERS + DIGITS)
                                    for p in layout[-4:])
    total = int(args.total_mb * 1024 * 1024)
    per_file = int(args.file_kb * 1024)
    planted = []
    index = 0
    done = 0
    while done < total:
        size = min(per_file, total - done)
        name = "corpus-%05d.txt" % index
        write_file(os.path.join(args.out, name), name, size, rng, args.id_rate, planted, endings)
        done += size
        index += 1
    with open(os.path.join(args.out, "planted.tsv"), "w", encoding="utf-8", newline="\n") as f:
        f.write("file\tline\tkind\tnumber\tlast4\n")
        for row in planted:
            f.write("%s\t%d\t%s\t%s\t%s\n" % row)
    print("%d files, %d planted numbers in %s" % (index, len(planted), args.out))


if __name__ == "__main__":
    main()
