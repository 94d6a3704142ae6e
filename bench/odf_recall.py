#!/usr/bin/env python3
"""Word recall of `quorvane-cli extract` on OpenDocument files against LibreOffice's own text.

    python3 bench/odf_recall.py CLI WORKDIR [COUNT]

Writes COUNT flat documents of each kind (text, spreadsheet, presentation; default 30) into
WORKDIR from a fixed seed: paragraphs and headings with spans, nested spans, links, bookmarks,
runs of spaces, tabs, line breaks, soft hyphens and fields; lists, tables, footnotes, headers and
footers (text); cells with several paragraphs and comments (spreadsheet); slides with several
text boxes and speaker notes (presentation). LibreOffice (soffice) turns them into .odt, .ods and
.odp packages and gives the reference text: its text export for .odt (txt), its CSV export for
.ods (one sheet per file) and, as Impress has no text export, its PDF export read by pdftotext
for .odp. CLI is quorvane-cli. A word is a run of three or more letters (soft hyphens, which
LibreOffice's export keeps, are removed first, with the line break after one where the PDF
breaks a word there); recall is the share of
the reference's words (counted with repeats) that the extract output holds as often. Prints one
line per producer: files, mean and worst recall, and the worst file.
"""
import os
import random
import re
import subprocess
import sys
from collections import Counter

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" '
      'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.3"')

WORDS = ("account balance statement payment customer address number card holder bank branch "
         "transfer deposit salary invoice receipt amount monthly annual report summary policy "
         "insurance claim office manager letter review quarter total credit debit savings loan "
         "interest rate schedule meeting project budget market client service contract renewal "
         "employee payroll record copy signed dated attached enclosed please regards sincerely "
         "Müller café naïve résumé Zürich Ångström").split()

STYLES = ('<office:automatic-styles>'
          '<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>'
          '<style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>'
          '<style:page-layout style:name="pm1"/></office:automatic-styles>')


def words(rng, n):
    return [rng.choice(WORDS) for _ in range(n)]


def inline(rng, allow_breaks=True, allow_bookmarks=True):
    """A paragraph's content: words with inline markup of every kind between them."""
    out = []
    marks = 0
    for w in words(rng, rng.randint(4, 14)):
        kind = rng.randint(0, 11)
        if kind == 0:
            out.append(f'<text:span text:style-name="T1">{w}</text:span> ')
        elif kind == 1:
            out.append(f'<text:span text:style-name="T1">{w} <text:span text:style-name="T2">{rng.choice(WORDS)}</text:span></text:span> ')
        elif kind == 2:
            out.append(f'<text:a xlink:type="simple" xlink:href="https://example.com/{w}">{w}</text:a> ')
        elif kind == 3 and allow_bookmarks:
            marks += 1
            out.append(f'<text:bookmark text:name="b{marks}"/>{w} ')
        elif kind == 4:
            out.append(f'{w}<text:s text:c="{rng.randint(1, 4)}"/>')
        elif kind == 5 and allow_breaks:
            out.append(f'{w}<text:tab/>')
        elif kind == 6 and allow_breaks:
            out.append(f'{w}<text:line-break/>')
        elif kind == 7 and len(w) > 5:
            out.append(f'{w[:3]}&#x00AD;{w[3:]} ')
        elif kind == 8:
            out.append(f'{w} 4111 1111 1111 {rng.randint(1000, 9999)} ')
        else:
            out.append(w + ' ')
    return ''.join(out).rstrip()


def text_document(rng):
    body = []
    notes = 0
    for _ in range(rng.randint(6, 14)):
        kind = rng.randint(0, 6)
        if kind == 0:
            body.append(f'<text:h text:outline-level="{rng.randint(1, 3)}">{inline(rng, False)}</text:h>')
        elif kind == 1:
            items = ''.join(f'<text:list-item><text:p>{inline(rng)}</text:p></text:list-item>'
                            for _ in range(rng.randint(2, 5)))
            body.append(f'<text:list>{items}</text:list>')
        elif kind == 2:
            cols = rng.randint(2, 4)
            rows = ''.join('<table:table-row>' + ''.join(
                f'<table:table-cell office:value-type="string"><text:p>{inline(rng, False)}</text:p></table:table-cell>'
                for _ in range(cols)) + '</table:table-row>' for _ in range(rng.randint(2, 4)))
            body.append(f'<table:table table:name="Table{len(body)}"><table:table-column table:number-columns-repeated="{cols}"/>{rows}</table:table>')
        elif kind == 3:
            notes += 1
            body.append(f'<text:p>{inline(rng)}<text:note text:id="n{notes}" text:note-class="footnote">'
                        f'<text:note-citation>{notes}</text:note-citation><text:note-body><text:p>{inline(rng)}</text:p>'
                        f'</text:note-body></text:note> {" ".join(words(rng, 3))}</text:p>')
        else:
            body.append(f'<text:p>{inline(rng)}</text:p>')
    master = (f'<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">'
              f'<style:header><text:p>{inline(rng, False)}</text:p></style:header>'
              f'<style:footer><text:p>{inline(rng, False)}</text:p></style:footer></style:master-page></office:master-styles>')
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document office:mimetype="application/vnd.oasis.opendocument.text" {NS}>'
            f'{STYLES}{master}<office:body><office:text>' + '\n'.join(body) + '</office:text></office:body></office:document>\n')


def spreadsheet(rng):
    rows = []
    cols = rng.randint(2, 5)
    for _ in range(rng.randint(4, 12)):
        cells = []
        for _ in range(cols):
            paragraphs = ''.join(f'<text:p>{inline(rng, False)}</text:p>' for _ in range(rng.randint(1, 2)))
            cells.append(f'<table:table-cell office:value-type="string">{paragraphs}</table:table-cell>')
        rows.append('<table:table-row>' + ''.join(cells) + '</table:table-row>')
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document office:mimetype="application/vnd.oasis.opendocument.spreadsheet" {NS}>'
            f'{STYLES}<office:body><office:spreadsheet><table:table table:name="Sheet1">'
            f'<table:table-column table:number-columns-repeated="{cols}"/>' + '\n'.join(rows) +
            '</table:table></office:spreadsheet></office:body></office:document>\n')


def presentation(rng):
    pages = []
    for n in range(rng.randint(2, 6)):
        boxes = []
        for b in range(rng.randint(1, 3)):
            paragraphs = ''.join(f'<text:p>{inline(rng, True, False)}</text:p>' for _ in range(rng.randint(1, 4)))
            boxes.append(f'<draw:frame presentation:class="outline" svg:width="22cm" svg:height="4cm" svg:x="1cm" '
                         f'svg:y="{1 + 5 * b}cm"><draw:text-box>{paragraphs}</draw:text-box></draw:frame>')
        notes = (f'<presentation:notes><draw:frame presentation:class="notes" svg:width="16cm" svg:height="10cm" '
                 f'svg:x="2cm" svg:y="14cm"><draw:text-box><text:p>{inline(rng, True, False)}</text:p></draw:text-box></draw:frame></presentation:notes>')
        pages.append(f'<draw:page draw:name="page{n + 1}" draw:master-page-name="Default">' + ''.join(boxes) + notes + '</draw:page>')
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document office:mimetype="application/vnd.oasis.opendocument.presentation" {NS}>'
            f'{STYLES}<office:master-styles><style:master-page style:name="Default"/></office:master-styles>'
            '<office:body><office:presentation>' + ''.join(pages) + '</office:presentation></office:body></office:document>\n')


def soffice(workdir, target, files):
    subprocess.run(['soffice', f'-env:UserInstallation=file://{workdir}/profile', '--headless',
                    '--convert-to', target, '--outdir', workdir] + files,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def word_counts(text):
    # A soft hyphen is invisible unless a line breaks there, and then the word goes on in the
    # next line: it splits no word.
    return Counter(re.findall(r'[^\W\d_]{3,}', text.replace('\u00ad\n', '').replace('\u00ad', '')))


def recall(reference, ours):
    ref, got = word_counts(reference), word_counts(ours)
    total = sum(ref.values())
    if total == 0:
        return 1.0
    return sum(min(n, got[w]) for w, n in ref.items()) / total


def score(cli, workdir, count):
    flats = {'odt': 'fodt', 'ods': 'fods', 'odp': 'fodp'}
    for producer, package in (('LibreOffice Writer', 'odt'), ('LibreOffice Calc', 'ods'), ('LibreOffice Impress', 'odp')):
        scores = []
        planted = found = 0
        for i in range(count):
            base = os.path.join(workdir, f'doc{i:03}')
            with open(f'{base}.{package}.txt', encoding='utf-8') as f:
                reference = f.read()
            ours = subprocess.run([cli, 'extract', f'{base}.{package}'], check=True, capture_output=True).stdout.decode('utf-8')
            scores.append((recall(reference, ours), f'doc{i:03}.{package}'))
            with open(f'{base}.{flats[package]}', encoding='utf-8') as f:
                numbers = re.findall(r'4111 1111 1111 \d{4}', f.read())
            planted += len(numbers)
            found += sum(1 for n in numbers if n in ours)
        worst = min(scores)
        mean = sum(s for s, _ in scores) / len(scores)
        print(f'{producer} ({package}): {len(scores)} files, mean {mean:.4f}, worst {worst[0]:.4f} ({worst[1]}), '
              f'planted numbers in the extract {found} of {planted}')


def main():
    cli, workdir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    os.makedirs(workdir, exist_ok=True)
    if os.environ.get('QV_RECALL_SCORE_ONLY'):  # the corpus and references are there already
        score(cli, workdir, count)
        return
    rng = random.Random(20270102)
    kinds = [('fodt', 'odt', text_document), ('fods', 'ods', spreadsheet), ('fodp', 'odp', presentation)]
    for flat, _, make in kinds:
        for i in range(count):
            with open(os.path.join(workdir, f'doc{i:03}.{flat}'), 'w', encoding='utf-8') as f:
                f.write(make(rng))
    for flat, package, _ in kinds:
        sources = [os.path.join(workdir, f'doc{i:03}.{flat}') for i in range(count)]
        soffice(workdir, package, sources)
    odts = [os.path.join(workdir, f'doc{i:03}.odt') for i in range(count)]
    soffice(workdir, 'txt:Text (encoded):UTF8', odts)
    for i in range(count):
        os.replace(os.path.join(workdir, f'doc{i:03}.txt'), os.path.join(workdir, f'doc{i:03}.odt.txt'))
    soffice(workdir, 'csv:Text - txt - csv (StarCalc):44,34,76,1', [os.path.join(workdir, f'doc{i:03}.ods') for i in range(count)])
    soffice(workdir, 'pdf', [os.path.join(workdir, f'doc{i:03}.odp') for i in range(count)])
    for i in range(count):
        base = os.path.join(workdir, f'doc{i:03}')
        subprocess.run(['pdftotext', '-enc', 'UTF-8', base + '.pdf', base + '.odp.txt'], check=True)
        os.replace(base + '.csv', base + '.ods.txt')

    score(cli, workdir, count)


if __name__ == '__main__':
    main()
