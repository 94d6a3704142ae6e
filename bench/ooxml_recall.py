#!/usr/bin/python3
"""Word recall of `quorvane-cli extract` on Word XML and PowerPoint XML documents, against
LibreOffice's own export of the same file.

    /usr/bin/python3 bench/ooxml_recall.py [--cli build/bin/quorvane-cli] [--count 20] [--keep DIR]

It makes a corpus per producer in a temporary folder:
  python-docx      .docx written by python3-docx (runs of mixed formatting, tabs, line breaks,
                   hyperlinks, bookmarks, fields, tables, headings, lists, a header)
  libreoffice-docx .docx converted by LibreOffice from flat OpenDocument texts (spans, space runs,
                   tabs, line breaks, links, bookmarks, notes, tables, lists)
  libreoffice-pptx .pptx converted by LibreOffice from flat OpenDocument presentations (spans,
                   line breaks, lists, tables, speaker notes)
The reference text is LibreOffice's text export (`--convert-to txt`) for documents; Impress has no
text export, so for presentations it is LibreOffice's PDF export read by pdftotext.
Word recall = the share of the reference's words (letters only, three or more, counted with
their repeats, case folded) that the extract output holds. Every document also holds one planted
card number after a line break; a scan with its last four must find it.
Prints one line per producer: documents, mean and worst recall, planted numbers found.
"""
import argparse
import collections
import json
import os
import random
import re
import subprocess
import sys
import tempfile

import docx
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.oxml import OxmlElement
from docx.oxml.ns import qn

WORDS = (
    "account balance statement customer payment invoice quarterly report annual summary branch "
    "transfer deposit withdrawal interest mortgage insurance premium policy holder beneficiary "
    "address street avenue city county region country postal employee employer salary payroll "
    "department manager director assistant contract agreement signature witness notary review "
    "approval request number reference record history schedule meeting minutes agenda project "
    "budget forecast revenue expense profit margin growth market product service delivery order "
    "shipment warehouse inventory supplier vendor purchase receipt refund credit debit card bank "
    "checking savings loan lender borrower tax return refund deduction exemption filing office "
    "health medical patient doctor clinic hospital appointment prescription pharmacy coverage "
    "claim adjuster vehicle license registration passport identity document renewal expiry "
    "travel booking flight hotel reservation itinerary confirmation ticket passenger luggage "
    "school student teacher course grade transcript tuition scholarship library research thesis "
    "Müller Grüße café naïve résumé Zürich São Paulo Kraków Ærø"
).split()

SS = "{http://www.w3.org/XML/1998/namespace}space"


def sentence(rng, n=None):
    n = n or rng.randint(4, 12)
    w = [rng.choice(WORDS) for _ in range(n)]
    w[0] = w[0].capitalize()
    return " ".join(w)


def card(i):
    return "4111 1111 1111 %04d" % (1000 + i)


# ---- python-docx ------------------------------------------------------------------------------

def el(tag, text=None, **attrs):
    e = OxmlElement(tag)
    for k, v in attrs.items():
        e.set(qn(k.replace("_", ":", 1)), v)
    if text is not None:
        e.text = text
        e.set(SS, "preserve")
    return e


def make_pydocx(path, rng, i):
    d = docx.Document()
    d.sections[0].header.paragraphs[0].text = sentence(rng, 4)
    d.add_heading(sentence(rng, 4), level=1)
    for _ in range(rng.randint(3, 6)):
        p = d.add_paragraph()
        for _ in range(rng.randint(2, 6)):
            r = p.add_run(sentence(rng, rng.randint(2, 5)) + rng.choice([" ", ", ", "; "]))
            r.bold = rng.random() < 0.3
            r.italic = rng.random() < 0.3
        kind = rng.randrange(5)
        if kind == 0:
            p.add_run().add_tab()
            p.add_run(sentence(rng, 3))
        elif kind == 1:
            p.add_run().add_break()
            p.add_run(sentence(rng, 4))
        elif kind == 2:
            rid = d.part.relate_to("https://example.com/%d" % i, RT.HYPERLINK, is_external=True)
            h = el("w:hyperlink", r_id=rid)
            r = el("w:r")
            r.append(el("w:t", " " + sentence(rng, 3) + " "))
            h.append(r)
            p._p.append(h)
            p.add_run(sentence(rng, 3))
        elif kind == 3:
            p._p.append(el("w:bookmarkStart", w_id=str(i), w_name="b%d" % i))
            p.add_run(" " + sentence(rng, 3))
            p._p.append(el("w:bookmarkEnd", w_id=str(i)))
        else:
            f = el("w:fldSimple", w_instr=" DATE ")
            r = el("w:r")
            r.append(el("w:t", " " + sentence(rng, 2) + " "))
            f.append(r)
            p._p.append(f)
    for _ in range(rng.randint(2, 4)):
        d.add_paragraph(sentence(rng, 6), style="List Bullet")
    t = d.add_table(rows=2, cols=3)
    for row in t.rows:
        for c in row.cells:
            c.text = sentence(rng, 3)
    p = d.add_paragraph("Planted " + sentence(rng, 2))
    r = p.add_run()
    r.add_break()
    r.add_text(card(i) + " " + sentence(rng, 3))
    d.save(path)


# ---- flat OpenDocument sources ----------------------------------------------------------------

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:dc="http://purl.org/dc/elements/1.1/"')

STYLES = ('<office:styles/><office:automatic-styles><style:style style:name="B" style:family="text">'
          '<style:text-properties fo:font-weight="bold"/></style:style><style:style style:name="I" '
          'style:family="text"><style:text-properties fo:font-style="italic"/></style:style>'
          '</office:automatic-styles>')


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;")


def inline(rng, i, bookmarks=True):
    parts = []
    for _ in range(rng.randint(2, 5)):
        s = esc(sentence(rng, rng.randint(2, 5)))
        k = rng.randrange(7)
        if k == 0:
            parts.append('<text:span text:style-name="%s">%s</text:span> ' % (rng.choice("BI"), s))
        elif k == 1:
            parts.append(s + '<text:s text:c="2"/>')
        elif k == 2:
            parts.append(s + "<text:tab/>")
        elif k == 3:
            parts.append(s + "<text:line-break/>")
        elif k == 4:
            parts.append('<text:a xlink:type="simple" xlink:href="https://example.com/">%s</text:a> ' % s)
        elif k == 5 and bookmarks:  # Impress refuses a file with bookmarks in its text
            parts.append('<text:bookmark text:name="m%d_%d"/>%s ' % (i, len(parts), s))
        else:
            parts.append(s + " ")
    return "".join(parts)


def make_fodt(path, rng, i):
    body = ['<text:h text:outline-level="1">%s</text:h>' % esc(sentence(rng, 4))]
    for _ in range(rng.randint(3, 6)):
        body.append("<text:p>%s</text:p>" % inline(rng, i))
    body.append('<text:p>%s<text:note text:id="n%d" text:note-class="footnote"><text:note-citation>1'
                '</text:note-citation><text:note-body><text:p>%s</text:p></text:note-body></text:note> %s</text:p>'
                % (esc(sentence(rng, 3)), i, esc(sentence(rng, 5)), esc(sentence(rng, 3))))
    body.append("<text:list>" + "".join("<text:list-item><text:p>%s</text:p></text:list-item>"
                                        % esc(sentence(rng, 5)) for _ in range(3)) + "</text:list>")
    rows = "".join("<table:table-row>" + "".join("<table:table-cell><text:p>%s</text:p></table:table-cell>"
                                                 % esc(sentence(rng, 3)) for _ in range(3)) + "</table:table-row>"
                   for _ in range(2))
    body.append('<table:table table:name="T%d"><table:table-column table:number-columns-repeated="3"/>%s'
                '</table:table>' % (i, rows))
    body.append("<text:p>Planted %s<text:line-break/>%s %s</text:p>" % (esc(sentence(rng, 2)), card(i),
                                                                          esc(sentence(rng, 3))))
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?><office:document %s office:version="1.3" '
                'office:mimetype="application/vnd.oasis.opendocument.text">%s<office:body><office:text>%s'
                '</office:text></office:body></office:document>' % (NS, STYLES, "".join(body)))


def make_fodp(path, rng, i):
    pages = []
    n = rng.randint(2, 5)
    for k in range(n):
        paras = "".join("<text:p>%s</text:p>" % inline(rng, i, False) for _ in range(rng.randint(1, 3)))
        if k == n - 1:
            paras += "<text:p>Planted %s<text:line-break/>%s %s</text:p>" % (esc(sentence(rng, 2)), card(i),
                                                                              esc(sentence(rng, 3)))
        items = "<text:list>" + "".join("<text:list-item><text:p>%s</text:p></text:list-item>"
                                        % esc(sentence(rng, 4)) for _ in range(2)) + "</text:list>"
        pages.append(
            '<draw:page draw:name="p%d" draw:master-page-name="Default"><draw:frame svg:width="24cm" '
            'svg:height="3cm" svg:x="1cm" svg:y="1cm"><draw:text-box><text:p>%s</text:p></draw:text-box>'
            '</draw:frame><draw:frame svg:width="24cm" svg:height="12cm" svg:x="1cm" svg:y="5cm"><draw:text-box>'
            '%s%s</draw:text-box></draw:frame><presentation:notes><draw:frame presentation:class="notes" '
            'svg:width="16cm" svg:height="10cm" svg:x="2cm" svg:y="14cm"><draw:text-box><text:p>%s</text:p>'
            '</draw:text-box></draw:frame></presentation:notes></draw:page>'
            % (k, esc(sentence(rng, 4)), paras, items, esc(sentence(rng, 6))))
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?><office:document %s office:version="1.3" '
                'office:mimetype="application/vnd.oasis.opendocument.presentation">%s<office:master-styles>'
                '<style:master-page style:name="Default"/></office:master-styles><office:body>'
                '<office:presentation>%s</office:presentation></office:body></office:document>'
                % (NS, STYLES, "".join(pages)))


# ---- measuring --------------------------------------------------------------------------------

WORD = re.compile(r"[^\W\d_]{3,}")


def words(text):
    return collections.Counter(w.casefold() for w in WORD.findall(text))


def soffice(args, cwd):
    subprocess.run(["soffice", "-env:UserInstallation=file:///tmp/lo-ooxml-recall", "--headless"] + args,
                   cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)


def reference(path, work):
    base = os.path.splitext(os.path.basename(path))[0]
    if path.endswith(".pptx"):
        soffice(["--convert-to", "pdf", "--outdir", work, path], work)
        return subprocess.run(["pdftotext", "-enc", "UTF-8", os.path.join(work, base + ".pdf"), "-"],
                              check=True, capture_output=True, text=True).stdout
    soffice(["--convert-to", "txt:Text (encoded):UTF8", "--outdir", work, path], work)
    with open(os.path.join(work, base + ".txt"), encoding="utf-8-sig") as f:
        return f.read()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default="build/bin/quorvane-cli")
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--keep")
    a = ap.parse_args()
    root = a.keep or tempfile.mkdtemp(prefix="ooxml-recall-")
    rng = random.Random(36)
    producers = {}
    for name in ("python-docx", "libreoffice-docx", "libreoffice-pptx"):
        os.makedirs(os.path.join(root, name, "src"), exist_ok=True)
        os.makedirs(os.path.join(root, name, "ref"), exist_ok=True)
    files = collections.defaultdict(list)
    for i in range(a.count):
        p = os.path.join(root, "python-docx", "doc%02d.docx" % i)
        make_pydocx(p, rng, i)
        files["python-docx"].append((p, i))
        make_fodt(os.path.join(root, "libreoffice-docx", "src", "doc%02d.fodt" % i), rng, 100 + i)
        make_fodp(os.path.join(root, "libreoffice-pptx", "src", "deck%02d.fodp" % i), rng, 200 + i)
    for name, ext, flt in (("libreoffice-docx", "fodt", 'docx:MS Word 2007 XML'),
                           ("libreoffice-pptx", "fodp", 'pptx:Impress MS PowerPoint 2007 XML')):
        src = os.path.join(root, name, "src")
        soffice(["--convert-to", flt, "--outdir", os.path.join(root, name)] +
                sorted(os.path.join(src, f) for f in os.listdir(src) if f.endswith(ext)), src)
        for f in sorted(os.listdir(os.path.join(root, name))):
            if f.endswith((".docx", ".pptx")):
                files[name].append((os.path.join(root, name, f), (100 if ext == "fodt" else 200) + int(f[-7:-5])))
    for name, docs in files.items():
        recalls, found = [], 0
        for path, i in docs:
            ref = words(reference(path, os.path.join(root, name, "ref")))
            ours = words(subprocess.run([a.cli, "extract", path], check=True, capture_output=True,
                                        text=True).stdout)
            total = sum(ref.values())
            recalls.append(sum(min(c, ours[w]) for w, c in ref.items()) / total if total else 1.0)
            scan = subprocess.run([a.cli, "scan", "--json", "--no-progress", "--data-dir",
                                   os.path.join(root, "data"), "--criterion",
                                   "credit-card:%04d" % (1000 + i), path], capture_output=True, text=True)
            found += any(json.loads(l).get("event") == "found" for l in scan.stdout.splitlines() if l)
        producers[name] = (len(docs), sum(recalls) / len(recalls), min(recalls), found)
    for name, (n, mean, worst, found) in producers.items():
        print("%-18s documents %3d  mean %.3f  worst %.3f  planted found %d/%d" % (name, n, mean, worst, found, n))
    print("corpus:", root, file=sys.stderr)


if __name__ == "__main__":
    main()
