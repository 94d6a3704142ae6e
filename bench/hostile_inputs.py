#!/usr/bin/env python3
"""Builds the hostile inputs of the readers' bounds check at a chosen scale.

    python3 bench/hostile_inputs.py --out DIR --scale N [--case NAME]...

Every case is a small file that once kept a reader busy far beyond its size; at scale 100 each
has the size of the original report (scale 1 is a hundredth of it). Each file also holds a card
number that ends in 1111, so a scan with --criterion credit-card:1111 shows whether the text
around the hostile part is still read. Python 3 standard library only.
"""
import argparse
import os
import zlib

CARD = b"4111 1111 1111 1111"


def pdf(objects, trailer_extra=b""):
    """A PDF of numbered object bodies (bytes), a cross-reference table and a trailer."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for n, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer_extra, xref)
    return bytes(out)


def stream(data, extra=b"", deflate=True):
    if deflate:
        data = zlib.compress(data, 9)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def page_pdf(content, fonts=b"<< /F1 5 0 R >>", extra_objects=()):
    """Catalog 1, pages 2, page 3, content 4, font 5 and the extra objects from 6 on."""
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font " + fonts +
        b" >> /Contents 4 0 R >>",
        stream(content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    objs += list(extra_objects)
    return pdf(objs)


def card_text():
    return b"BT /F1 12 Tf 72 700 Td (card " + CARD + b") Tj ET\n"


def cmap_ranges(scale):
    # A ToUnicode map of many ranges that no shown code falls in, and a long string shown in it.
    ranges, chars = 10000 * scale, 3000 * scale
    body = b"<8000> <8000> <0041>\n" * ranges
    cmap = (b"/CIDInit /ProcSet findresource begin\nbegincmap\n%d beginbfrange\n" % ranges + body +
            b"endbfrange\nendcmap\n")
    content = card_text() + b"BT /F2 12 Tf 72 600 Td (" + b"a" * chars + b") Tj ET\n"
    font2 = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>"
    return page_pdf(content, b"<< /F1 5 0 R /F2 6 0 R >>", [font2, stream(cmap)])


def chained_xref(scale):
    # Many cross-reference sections, each one pointing back at the one before it.
    sections = 130 * scale
    base = page_pdf(card_text())
    cut = base.rindex(b"startxref")
    out = bytearray(base[:cut])
    prev = base.rindex(b"xref\n0 ")
    for _ in range(sections):
        at = len(out)
        out += b"xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\n" % prev
        prev = at
    out += b"startxref\n%d\n%%%%EOF\n" % prev
    return bytes(out)


def fonts_tj(scale):
    # A font dictionary of many fonts and a content stream of many texts in a font it lacks.
    fonts, shows = 20 * scale, 50000 * scale
    names = b" ".join(b"/G%d 5 0 R" % i for i in range(fonts))
    content = card_text() + b"BT " + b"/Zz 12 Tf (a) Tj " * shows + b"ET\n"
    return page_pdf(content, b"<< /F1 5 0 R " + names + b" >>")


def many_fonts(scale):
    # A font dictionary of many fonts (one object under many names), some of them used.
    fonts = 700 * scale
    names = b" ".join(b"/G%d 5 0 R" % i for i in range(fonts))
    shows = b"".join(b"/G%d 12 Tf (b) Tj " % i for i in range(0, fonts, 7))
    content = card_text() + b"BT " + shows + b"ET\n"
    return page_pdf(content, b"<< /F1 5 0 R " + names + b" >>")


def differences(scale):
    # An encoding of many /Differences groups and a string of codes that none of them names.
    groups, chars = 1000 * scale, 3000 * scale
    diffs = b" ".join(b"%d /a" % (300 + 2 * i) for i in range(groups))
    content = card_text() + b"BT /F2 12 Tf 72 600 Td (" + b"z" * chars + b") Tj ET\n"
    font2 = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 7 0 R >>"
    enc = b"<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [ " + diffs + b" ] >>"
    return page_pdf(content, b"<< /F1 5 0 R /F2 6 0 R >>", [font2, enc])


def seven_zip_files(scale):
    # A 7z archive whose packed header declares many empty files (no names): valid, and a few
    # kilobytes, however many files it declares.
    import lzma
    files = 1000000 * scale
    bits = (files + 7) // 8

    def num(v):
        return b"\xff" + v.to_bytes(8, "little")

    header = (b"\x01\x05" + num(files) + b"\x0e" + num(bits) + b"\xff" * bits + b"\x0f" + num(bits) +
              b"\xff" * bits + b"\x00\x00")
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 20, "lc": 3, "lp": 0, "pb": 2}]
    packed = lzma.compress(header, format=lzma.FORMAT_RAW, filters=filters)
    props = bytes([(2 * 5 + 0) * 9 + 3]) + (1 << 20).to_bytes(4, "little")
    enc = (b"\x17\x06" + num(0) + num(1) + b"\x09" + num(len(packed)) + b"\x00" + b"\x07\x0b" + num(1) +
           b"\x00" + num(1) + b"\x23\x03\x01\x01" + num(5) + props + b"\x0c" + num(len(header)) + b"\x00\x00")
    import binascii
    start = (b"7z\xbc\xaf\x27\x1c\x00\x04")
    tail = len(packed).to_bytes(8, "little") + len(enc).to_bytes(8, "little") + binascii.crc32(enc).to_bytes(4, "little")
    return start + binascii.crc32(tail).to_bytes(4, "little") + tail + packed + enc


CASES = {
    "cmap-ranges.pdf": cmap_ranges,
    "chained-xref.pdf": chained_xref,
    "fonts-tj.pdf": fonts_tj,
    "many-fonts.pdf": many_fonts,
    "differences.pdf": differences,
    "many-files.7z": seven_zip_files,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--scale", type=int, default=1)
    ap.add_argument("--case", action="append")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for name, build in CASES.items():
        if a.case and name not in a.case:
            continue
        with open(os.path.join(a.out, name), "wb") as f:
            f.write(build(a.scale))


if __name__ == "__main__":
    main()
