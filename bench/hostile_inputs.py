#!/usr/bin/env python3
"""Builds the hostile inputs of the readers' bounds check at a chosen scale.

    python3 bench/hostile_inputs.py --out DIR --scale N [--case NAME]...

Every case is a small file that once kept a reader busy far beyond its size; at scale 100 each
has the size of the original report (scale 1 is a hundredth of it). Each file also holds a card
number that ends in 1111, so a scan with --criterion credit-card:1111 shows whether the text
around the hostile part is still read. Python 3 standard library only.
"""
import argparse
import io
import os
import zipfile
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


def zip_of(members):
    """A ZIP (deflated) of (name, bytes) members, in order."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in members:
            z.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data,
                       compress_type=zipfile.ZIP_STORED if name == "mimetype" else zipfile.ZIP_DEFLATED)
    return buf.getvalue()


# Shapes whose readers build far more than they inflate (memory, not time).

def tj_items(scale):
    # One Flate stream of many tiny shown strings: one text item each.
    return page_pdf(card_text() + b"BT " + b"(a) Tj " * (85000 * scale) + b"ET\n")


def moveto(scale):
    # 60 MiB (at 100) of path operators: lines of content that are no text.
    return page_pdf(card_text() + b"0 0 m\n" * (60 * 1024 * 1024 // 6 * scale // 100))


def slides(scale):
    # Fourteen slides of 60 MiB (at 100) of text each, the card on the first.
    text = b"a " * (60 * 1024 * 1024 // 2 * scale // 100)
    members = [("[Content_Types].xml", b"<Types/>")]
    for n in range(1, 15):
        body = (b"card " + CARD + b" ") if n == 1 else b""
        members.append(("ppt/slides/slide%d.xml" % n,
                        b"<p:sld><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + body + text +
                        b"</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>"))
    return zip_of(members)


def spine(scale):
    # A book whose spine names a 50 MB chapter (at 100) 100,000 times after a first chapter
    # with the card.
    repeats, chapter = 1000 * scale, 500 * 1024 * scale
    container = (b'<?xml version="1.0"?><container version="1.0" '
                 b'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile '
                 b'full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
                 b'</rootfiles></container>')
    opf = (b'<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/>'
           b'<manifest><item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>'
           b'<item id="big" href="big.xhtml" media-type="application/xhtml+xml"/></manifest><spine>'
           b'<itemref idref="c1"/>' + b'<itemref idref="big"/>' * repeats + b"</spine></package>")

    def xhtml(body):
        return (b'<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title>'
                b"</head><body>" + body + b"</body></html>")

    return zip_of([("mimetype", b"application/epub+zip"), ("META-INF/container.xml", container),
                   ("OEBPS/content.opf", opf), ("OEBPS/c1.xhtml", xhtml(b"<p>card " + CARD + b"</p>")),
                   ("OEBPS/big.xhtml", xhtml(b"<p>words words words</p>\n" * (chapter // 25)))])


def shared_strings(scale):
    # A workbook of 25 million (at 100) empty shared strings and one sheet with the card.
    count = 250000 * scale
    rels_ns = b"http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    workbook = (b'<workbook xmlns:r="' + rels_ns + b'"><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
                b"</sheets></workbook>")
    rels = (b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            b'<Relationship Id="rId1" Type="' + rels_ns + b'/worksheet" Target="worksheets/sheet1.xml"/>'
            b'<Relationship Id="rId2" Type="' + rels_ns + b'/sharedStrings" Target="sharedStrings.xml"/>'
            b"</Relationships>")
    strings = b'<sst count="%d" uniqueCount="%d">' % (count, count) + b"<si><t></t></si>" * count + b"</sst>"
    sheet = (b'<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>card ' + CARD +
             b"</t></is></c></row></sheetData></worksheet>")
    return zip_of([("[Content_Types].xml", b"<Types/>"), ("xl/workbook.xml", workbook),
                   ("xl/_rels/workbook.xml.rels", rels), ("xl/sharedStrings.xml", strings),
                   ("xl/worksheets/sheet1.xml", sheet)])


CASES = {
    "cmap-ranges.pdf": cmap_ranges,
    "chained-xref.pdf": chained_xref,
    "fonts-tj.pdf": fonts_tj,
    "many-fonts.pdf": many_fonts,
    "differences.pdf": differences,
    "many-files.7z": seven_zip_files,
    "tj-items.pdf": tj_items,
    "moveto.pdf": moveto,
    "slides.pptx": slides,
    "spine.epub": spine,
    "shared-strings.xlsx": shared_strings,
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
