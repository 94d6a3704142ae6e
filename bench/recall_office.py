#!/usr/bin/env python3
"""Word recall of `quorvane-cli extract` on Word binary documents and workbooks, against the tool
a user would pick instead: antiword for .doc, LibreOffice's CSV export for .xlsx and .xls.

    python3 bench/recall_office.py --cli build/bin/quorvane-cli [--out DIR] [--count 12] [--seed 1]

Writes the documents itself (deterministic for the same options, the converters' output aside):
- .doc by LibreOffice from three kinds of source it is given: flat OpenDocument texts (headings,
  spans, tabs, line breaks, lists, tables, links, fields, footnotes, a header and a footer,
  Latin, Cyrillic and Greek text), HTML pages (paragraphs, tables, lists, links, bold and
  italic), and python3-docx documents (paragraphs, runs, tables, a header);
- .xlsx by python3-openpyxl (strings, integers, decimals, dates, several sheets, a comment), and
  the same workbooks converted to .xlsx and .xls by LibreOffice.

Word recall of one file = the share of the reference's words (runs of letters and digits, three
characters or more, counted with their repeats) that the extract output holds. Printed per
producer: files, mean and worst recall, and the worst file. Needs soffice, antiword,
python3-openpyxl and python3-docx (scripts/install-deps.sh --fixtures)."""
import argparse
import collections
import glob
import os
import random
import re
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

LATIN = ("account balance statement payment invoice customer review number branch office transfer "
         "deposit reference summary quarterly annual report letter notice holder address meeting "
         "agreement schedule").split()
CYRILLIC = "счёт платёж клиент отчёт договор адрес перевод банк номер сумма".split()
GREEK = "λογαριασμός πληρωμή πελάτης αναφορά τράπεζα ποσό".split()
WORD = re.compile(r"\w+", re.UNICODE)
LO = None  # soffice user profile option


def words(text):
    return collections.Counter(w for w in WORD.findall(text) if len(w) >= 3)


def recall(reference, ours):
    ref, got = words(reference), words(ours)
    total = sum(ref.values())
    if total == 0:
        return None
    return sum(min(n, got[w]) for w, n in ref.items()) / total


def sentence(rnd, pool, n=None):
    n = n or rnd.randint(5, 14)
    out = []
    for _ in range(n):
        r = rnd.random()
        if r < 0.08:
            out.append(str(rnd.randint(100, 999999)))
        elif r < 0.12:
            out.append("%03d-%02d-%04d" % (rnd.randint(100, 899), rnd.randint(10, 99), rnd.randint(1000, 9999)))
        else:
            out.append(rnd.choice(pool))
    s = " ".join(out)
    return s[0].upper() + s[1:] + rnd.choice([".", ".", "!", "?", ";"])


def pool_of(rnd):
    r = rnd.random()
    return LATIN if r < 0.6 else CYRILLIC if r < 0.85 else GREEK


# ---- flat OpenDocument texts ------------------------------------------------------------------

FODT_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
             'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
             'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
             'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
             'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
             'xmlns:xlink="http://www.w3.org/1999/xlink" '
             'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" '
             'office:mimetype="application/vnd.oasis.opendocument.text">'
             '<office:automatic-styles><style:style style:name="B" style:family="text">'
             '<style:text-properties fo:font-weight="bold"/></style:style></office:automatic-styles>')


def fodt(rnd):
    pool = pool_of(rnd)
    body = []
    for _ in range(rnd.randint(15, 40)):
        kind = rnd.random()
        if kind < 0.1:
            body.append('<text:h text:outline-level="1">%s</text:h>' % escape(sentence(rnd, pool, 4)))
        elif kind < 0.2:
            rows = "".join("<table:table-row>%s</table:table-row>" % "".join(
                "<table:table-cell><text:p>%s</text:p></table:table-cell>" % escape(sentence(rnd, pool, 3))
                for _ in range(3)) for _ in range(rnd.randint(2, 4)))
            body.append('<table:table><table:table-column table:number-columns-repeated="3"/>%s</table:table>' % rows)
        elif kind < 0.3:
            items = "".join("<text:list-item><text:p>%s</text:p></text:list-item>" % escape(sentence(rnd, pool))
                            for _ in range(3))
            body.append("<text:list>%s</text:list>" % items)
        else:
            a, b, c = (escape(sentence(rnd, pool)) for _ in range(3))
            inline = rnd.choice([
                '<text:span text:style-name="B">%s</text:span>' % b,
                "<text:tab/>%s" % b,
                "<text:line-break/>%s" % b,
                '<text:a xlink:type="simple" xlink:href="https://example.org/">%s</text:a>' % b,
                '%s<text:note text:id="n%d" text:note-class="footnote"><text:note-citation>1</text:note-citation>'
                '<text:note-body><text:p>%s</text:p></text:note-body></text:note>' % (b, rnd.randint(0, 10**9), c),
                '<text:date>2024-05-06</text:date> %s' % b,
            ])
            body.append("<text:p>%s %s %s</text:p>" % (a, inline, c))
    master = ('<office:master-styles><style:master-page style:name="Standard"><style:header><text:p>%s</text:p>'
              '</style:header><style:footer><text:p>%s</text:p></style:footer></style:master-page>'
              '</office:master-styles>' % (escape(sentence(rnd, pool, 4)), escape(sentence(rnd, pool, 4))))
    return FODT_HEAD + master + "<office:body><office:text>" + "".join(body) + "</office:text></office:body></office:document>"


def html(rnd):
    pool = pool_of(rnd)
    parts = ['<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body>']
    for _ in range(rnd.randint(15, 40)):
        kind = rnd.random()
        if kind < 0.1:
            parts.append("<h2>%s</h2>" % escape(sentence(rnd, pool, 4)))
        elif kind < 0.2:
            parts.append("<table>%s</table>" % "".join("<tr>%s</tr>" % "".join(
                "<td>%s</td>" % escape(sentence(rnd, pool, 3)) for _ in range(3)) for _ in range(3)))
        elif kind < 0.3:
            parts.append("<ul>%s</ul>" % "".join("<li>%s</li>" % escape(sentence(rnd, pool)) for _ in range(3)))
        else:
            a, b = escape(sentence(rnd, pool)), escape(sentence(rnd, pool))
            parts.append("<p>%s %s</p>" % (a, rnd.choice(["<b>%s</b>" % b, "<i>%s</i>" % b,
                                                             '<a href="https://example.org/">%s</a>' % b, b])))
    parts.append("</body></html>")
    return "".join(parts)


def write_docx(rnd, path):
    import docx
    pool = pool_of(rnd)
    d = docx.Document()
    d.sections[0].header.paragraphs[0].text = sentence(rnd, pool, 4)
    for _ in range(rnd.randint(15, 40)):
        kind = rnd.random()
        if kind < 0.1:
            d.add_heading(sentence(rnd, pool, 4), level=1)
        elif kind < 0.2:
            t = d.add_table(rows=3, cols=3)
            for row in t.rows:
                for cell in row.cells:
                    cell.text = sentence(rnd, pool, 3)
        else:
            p = d.add_paragraph(sentence(rnd, pool) + " ")
            p.add_run(sentence(rnd, pool)).bold = rnd.random() < 0.5
    d.save(path)


def write_xlsx(rnd, path):
    import datetime
    import openpyxl
    from openpyxl.comments import Comment
    wb = openpyxl.Workbook()
    for s in range(rnd.randint(1, 3)):
        ws = wb.active if s == 0 else wb.create_sheet()
        ws.title = "Sheet%d" % (s + 1)
        pool = pool_of(rnd)
        for r in range(1, rnd.randint(20, 80)):
            for c in range(1, rnd.randint(2, 7)):
                kind = rnd.random()
                cell = ws.cell(row=r, column=c)
                if kind < 0.5:
                    cell.value = sentence(rnd, pool, rnd.randint(1, 5))
                elif kind < 0.75:
                    cell.value = rnd.randint(0, 10**9)
                elif kind < 0.9:
                    cell.value = round(rnd.uniform(-10**5, 10**5), 2)
                else:
                    cell.value = datetime.date(2000, 1, 1) + datetime.timedelta(days=rnd.randint(0, 9000))
        if rnd.random() < 0.5:
            ws["A1"].comment = Comment(sentence(rnd, pool), "Clerk")
    wb.save(path)


def soffice(args, outdir):
    subprocess.run(["soffice", LO, "--headless"] + args + ["--outdir", outdir], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)


def extract(cli, path):
    r = subprocess.run([cli, "extract", path], capture_output=True, timeout=300,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    return r.stdout.decode("utf-8", "replace")


def csv_export(path, outdir):
    # One CSV per sheet (sheet option -1), joined in sheet order.
    stem = os.path.splitext(os.path.basename(path))[0]
    sub = os.path.join(outdir, stem + "." + path.rsplit(".", 1)[1] + ".csv")
    os.makedirs(sub, exist_ok=True)
    soffice(["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
             path], sub)
    return "\n".join(open(f, encoding="utf-8", errors="replace").read() for f in sorted(glob.glob(sub + "/*.csv")))


def main():
    global LO
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--out", default=None)
    ap.add_argument("--count", type=int, default=12)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    cli = os.path.realpath(a.cli)
    out = a.out or tempfile.mkdtemp(prefix="qv-recall-")
    LO = "-env:UserInstallation=file://" + os.path.join(out, "lo-profile")
    src = {k: os.path.join(out, k) for k in ("fodt", "html", "docx", "xlsx", "doc", "lo")}
    for d in src.values():
        os.makedirs(d, exist_ok=True)
    for k in range(a.count):
        rnd = random.Random(a.seed * 1000 + k)
        open(os.path.join(src["fodt"], "f%02d.fodt" % k), "w", encoding="utf-8").write(fodt(rnd))
        open(os.path.join(src["html"], "h%02d.html" % k), "w", encoding="utf-8").write(html(rnd))
        write_docx(rnd, os.path.join(src["docx"], "p%02d.docx" % k))
        write_xlsx(rnd, os.path.join(src["xlsx"], "x%02d.xlsx" % k))
    for kind, pattern in (("fodt", "*.fodt"), ("html", "*.html"), ("docx", "*.docx")):
        files = sorted(glob.glob(os.path.join(src[kind], pattern)))
        soffice(["--convert-to", "doc:MS Word 97"] + files, src["doc"])
    xlsx = sorted(glob.glob(os.path.join(src["xlsx"], "*.xlsx")))
    soffice(["--convert-to", "xls"] + xlsx, src["lo"])
    soffice(["--convert-to", "xlsx"] + xlsx, src["lo"])

    producers = collections.OrderedDict()

    def add(name, path, reference):
        r = recall(reference, extract(cli, path))
        if r is not None:
            producers.setdefault(name, []).append((r, os.path.basename(path)))

    for path in sorted(glob.glob(os.path.join(src["doc"], "*.doc"))):
        name = {"f": "LibreOffice .doc from flat ODF", "h": "LibreOffice .doc from HTML",
                "p": "LibreOffice .doc from python-docx"}[os.path.basename(path)[0]]
        ref = subprocess.run(["antiword", "-m", "UTF-8.txt", "-w", "0", path], capture_output=True).stdout.decode("utf-8", "replace")
        add(name, path, ref)
    csvdir = os.path.join(out, "csv")
    for path in xlsx:
        add("openpyxl .xlsx", path, csv_export(path, csvdir))
    for ext, name in (("xlsx", "LibreOffice .xlsx"), ("xls", "LibreOffice .xls")):
        for path in sorted(glob.glob(os.path.join(src["lo"], "*." + ext))):
            add(name, path, csv_export(path, csvdir))

    print("| Producer | Files | Mean recall | Worst (file) |")
    print("|---|---|---|---|")
    for name, results in producers.items():
        mean = sum(r for r, _ in results) / len(results)
        worst = min(results)
        print("| %s | %d | %.4f | %.4f (%s) |" % (name, len(results), mean, worst[0], worst[1]))
    print("files in", out, file=sys.stderr)


if __name__ == "__main__":
    main()
