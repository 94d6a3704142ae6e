#!/usr/bin/env python3
"""Writes Word 97 documents for timing the .doc reader: flat OpenDocument texts of random words
(Latin or Cyrillic, some with a header and page fields, an ID number now and then), converted to
.doc by LibreOffice (soffice must be installed; it is not a project dependency).

    python3 bench/gen_docs.py --out DIR [--count 20] [--paragraphs 1400] [--seed 1]

Deterministic for the same options (LibreOffice's output aside). Files: doc00.doc, doc01.doc, ...;
every fourth one is Cyrillic (16-bit pieces), the others Latin (8-bit pieces)."""
import argparse
import os
import random
import subprocess
import tempfile

LATIN = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike".split()
CYRILLIC = "один два три четыре пять шесть семь восемь девять десять".split()

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" '
        'office:mimetype="application/vnd.oasis.opendocument.text">')
HEADER = ('<office:master-styles><style:master-page style:name="Standard"><style:header><text:p>Page '
          '<text:page-number text:select-page="current">1</text:page-number> of <text:page-count>1'
          '</text:page-count></text:p></style:header></style:master-page></office:master-styles>')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--paragraphs", type=int, default=1400)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        names = []
        for k in range(a.count):
            rnd = random.Random(a.seed * 1000 + k)
            words = CYRILLIC if k % 4 == 3 else LATIN
            paras = []
            for i in range(a.paragraphs):
                line = " ".join(rnd.choice(words) for _ in range(rnd.randint(8, 60)))
                if i % 97 == 0:
                    line += " card 4111 1111 1111 %04d" % rnd.randint(0, 9999)
                paras.append("<text:p>%s</text:p>" % line)
            name = os.path.join(tmp, "doc%02d.fodt" % k)
            with open(name, "w", encoding="utf-8") as f:
                f.write(HEAD + (HEADER if k % 2 == 0 else "") + "<office:body><office:text>" + "".join(paras)
                        + "</office:text></office:body></office:document>")
            names.append(name)
        subprocess.run(["soffice", "--headless", "--convert-to", "doc", "--outdir", a.out] + names, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
