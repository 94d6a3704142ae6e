#!/usr/bin/env python3
"""Writes large documents for measuring what reading them costs in memory: a Word XML package
(large.docx), an OpenDocument text (large.odt) and a PDF document (large.pdf), each of about
--mb megabytes on disk, of random words in the markup real office programs write (runs with
their properties, styled spans, one Flate content stream per page), with one social security
number near the end of the body and one in a footer (docx, odt) or on the last page (pdf).
Nothing but Python's standard library is needed.

    python3 bench/make_large_docs.py --out DIR [--mb 3] [--seed 1]
    /usr/bin/time -v build/bin/quorvane-cli scan --json --criterion social-security:6789 DIR/large.docx

Deterministic for the same options."""
import argparse
import os
import random
import zlib
import zipfile

WORDS = ("account balance statement transfer deposit payment invoice customer reference branch "
         "interest period opening closing amount total credit debit charge service monthly").split()
SSN = "078-05-6789"


def words(rnd, n):
    return " ".join(rnd.choice(WORDS) for _ in range(n))


def grow(make_part, target_bytes, compress):
    """Calls make_part(paragraphs) with more paragraphs until the compressed part reaches the target."""
    paragraphs = 2000
    while True:
        body = make_part(paragraphs)
        size = len(zlib.compress(body, 6)) if compress else len(body)
        if size >= target_bytes:
            return body
        paragraphs = int(paragraphs * max(1.1, target_bytes / max(size, 1) * 1.02))


def docx(path, target, seed):
    ns = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
         'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'

    def part(n):
        rnd = random.Random(seed)
        out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document %s><w:body>' % ns]
        for i in range(n):
            text = words(rnd, rnd.randint(8, 40))
            if i == n - 3:
                text += " SSN " + SSN
            rsid = "%08X" % rnd.getrandbits(32)
            out.append('<w:p w:rsidR="%s" w:rsidRDefault="%s"><w:pPr><w:spacing w:after="120"/></w:pPr>'
                       '<w:r w:rsidRPr="%s"><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/>'
                       '<w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr><w:t xml:space="preserve">%s</w:t></w:r></w:p>'
                       % (rsid, rsid, rsid, text))
        out.append('<w:sectPr><w:footerReference w:type="default" r:id="rId2"/></w:sectPr></w:body></w:document>')
        return "".join(out).encode()

    document = grow(part, target, True)
    footer = ('<?xml version="1.0" encoding="UTF-8"?><w:ftr %s><w:p><w:r><w:t>Footer SSN %s</w:t></w:r></w:p></w:ftr>'
              % (ns, SSN)).encode()
    rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
            '</Relationships>')
    doc_rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>'
                '</Relationships>')
    types = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
             '<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>'
             '</Types>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("_rels/.rels", rels)
        z.writestr("word/_rels/document.xml.rels", doc_rels)
        z.writestr("word/document.xml", document)
        z.writestr("word/footer1.xml", footer)
    return len(document)


def odt(path, target, seed):
    ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')

    def part(n):
        rnd = random.Random(seed)
        out = ['<?xml version="1.0" encoding="UTF-8"?><office:document-content %s office:version="1.2">'
               '<office:body><office:text>' % ns]
        for i in range(n):
            text = words(rnd, rnd.randint(8, 40))
            if i == n - 3:
                text += " SSN " + SSN
            out.append('<text:p text:style-name="P%d"><text:span text:style-name="T%d">%s</text:span></text:p>'
                       % (rnd.randint(1, 9), rnd.randint(1, 9), text))
        out.append("</office:text></office:body></office:document-content>")
        return "".join(out).encode()

    content = grow(part, target, True)
    styles = ('<?xml version="1.0" encoding="UTF-8"?><office:document-styles %s><office:master-styles>'
              '<style:master-page style:name="Standard"><style:footer><text:p>Footer SSN %s</text:p></style:footer>'
              '</style:master-page></office:master-styles></office:document-styles>' % (ns, SSN))
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text", zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", manifest)
        z.writestr("content.xml", content)
        z.writestr("styles.xml", styles)
    return len(content)


def pdf(path, target, seed):
    rnd = random.Random(seed)
    pages = []
    size = 0
    while size < target:
        lines = []
        for k in range(50):
            lines.append("BT /F1 10 Tf 72 %d Td (%s) Tj ET" % (760 - 14 * k, words(rnd, rnd.randint(6, 12))))
        pages.append("\n".join(lines))
        size += len(zlib.compress(pages[-1].encode(), 6)) + 120
    pages[-1] += "\nBT /F1 10 Tf 72 40 Td (SSN %s) Tj ET" % SSN
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    kids = []
    number = 4
    for content in pages:
        data = zlib.compress(content.encode(), 6)
        objects[number] = (b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data)) + data + b"\nendstream"
        objects[number + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                               b"/Resources << /Font << /F1 3 0 R >> >> >>" % number)
        kids.append(number + 1)
        number += 2
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids))
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (number)
    for n in range(1, number):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (number, xref)
    with open(path, "wb") as f:
        f.write(out)
    return sum(len(p) for p in pages)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--mb", type=float, default=3)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    target = int(a.mb * 1024 * 1024)
    for name, make in (("large.docx", docx), ("large.odt", odt), ("large.pdf", pdf)):
        path = os.path.join(a.out, name)
        inner = make(path, target, a.seed)
        print("%s: %d bytes on disk, %d bytes of XML or content streams" % (path, os.path.getsize(path), inner))


if __name__ == "__main__":
    main()
