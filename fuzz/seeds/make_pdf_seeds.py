#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz_pdf and fuzz_pdf_content.

    python3 fuzz/seeds/make_pdf_seeds.py fuzz/seeds
"""
import os
import sys
import zlib

out = sys.argv[1]
CONTENT = b"BT /F1 12 Tf 72 712 Td (Card 4111111111111111) Tj 0 -14 Td [(A) -500 <0042>] TJ ET"
CMAP = (b"begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        b"2 beginbfchar\n<0003> <0020>\n<0011> <00660069>\nendbfchar\n"
        b"1 beginbfrange\n<0013> <001C> <0030>\nendbfrange\nendcmap")


def pdf(objects, xref_stream=False, trailer=b"/Root 1 0 R"):
    body = b"%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objects, 1):
        offsets.append(len(body))
        body += b"%d 0 obj\n%s\nendobj\n" % (i, o)
    at = len(body)
    if not xref_stream:
        body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        body += b"".join(b"%010d 00000 n \n" % o for o in offsets)
        body += b"trailer\n<< /Size %d %s >>\n" % (len(objects) + 1, trailer)
    else:
        n = len(objects) + 1
        rows = b"\x00\x00\x00\x00\xff" + b"".join(b"\x01" + o.to_bytes(3, "big") + b"\x00" for o in offsets)
        rows += b"\x01" + at.to_bytes(3, "big") + b"\x00"
        data = zlib.compress(rows)
        body += b"%d 0 obj\n<< /Type /XRef /W [1 3 1] /Size %d /Filter /FlateDecode /Length %d %s >>\nstream\n" % (
            n, n + 1, len(data), trailer) + data + b"\nendstream\nendobj\n"
    body += b"startxref\n%d\n%%%%EOF\n" % at
    return body


def stream(data, extra=b"", deflate=True):
    if deflate:
        data = zlib.compress(data)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


simple = [b"<< /Type /Catalog /Pages 2 0 R >>",
          b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          b"<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 6 0 R >> >> /Contents 5 0 R >>",
          b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 7 0 R >>",
          stream(CONTENT + b" BT /F2 10 Tf 1 0 0 1 72 600 Tm <00140015> Tj ET"),
          b"<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /ToUnicode 8 0 R >>",
          b"<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [1 /uni0041 /eacute] >>",
          stream(CMAP),
          b"<< /Title (Statement) /Author <FEFF004A> /CreationDate (D:20240131120000) >>"]
with open(os.path.join(out, "fuzz_pdf", "table_two_fonts.pdf"), "wb") as f:
    f.write(pdf(simple, trailer=b"/Root 1 0 R /Info 9 0 R"))
with open(os.path.join(out, "fuzz_pdf", "xref_stream.pdf"), "wb") as f:
    f.write(pdf(simple, xref_stream=True, trailer=b"/Root 1 0 R /Info 9 0 R"))
with open(os.path.join(out, "fuzz_pdf_content", "cmap_and_content"), "wb") as f:
    f.write(b"\x01" + CMAP + b"\x00" + CONTENT + b" BT /F1 9 Tf <00140015> Tj (\\101\\351) ' ET")
with open(os.path.join(out, "fuzz_pdf_content", "differences"), "wb") as f:
    f.write(b"\x06\x00BT /F1 9 Tf 72 712 Td (\\001\\002\\003) Tj T* (x) Tj ET BI /W 1 ID xx EI")
