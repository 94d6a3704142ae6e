#!/usr/bin/env bash
# Makes the word-recall corpus: PDFs of each producer from the sources beside this script, one
# folder per producer, plus the PDFs Debian ships under /usr/share/doc.
#
#   bash bench/recall/make_corpus.sh OUTDIR
#
# Needs the fixture programs (bash scripts/install-deps.sh --fixtures).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?usage: make_corpus.sh OUTDIR}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
src="$here/sources"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# pdflatex, with the OT1 (Type 1 fonts) and T1 (bitmap Type 3 fonts without cm-super) encodings.
for enc in OT1 T1; do
  d="$out/pdflatex-$enc"
  mkdir -p "$d"
  for tex in "$src"/latex_*.tex; do
    base="$(basename "$tex" .tex)"
    sed "s/%FONTENC%/\\\\usepackage[$enc]{fontenc}/" "$tex" >"$work/$base.tex"
    (cd "$work" && pdflatex -interaction=batchmode "$base.tex" >/dev/null 2>&1) || true
    [ -f "$work/$base.pdf" ] && mv "$work/$base.pdf" "$d/$base.pdf"
  done
done

# pdftotext drops the ligatures of TeX's bitmap fonts: T1 is also measured against its OT1 twin.
echo pdflatex-OT1 >"$out/pdflatex-T1/.reference"

# groff, straight to PDF and through PostScript and ps2pdf.
mkdir -p "$out/groff-pdf" "$out/groff-ps2pdf"
groff -ms -Tpdf "$src/groff_memo.ms" >"$out/groff-pdf/groff_memo.pdf" 2>/dev/null
groff -man -Tpdf "$src/groff_man.man" >"$out/groff-pdf/groff_man.pdf" 2>/dev/null
groff -ms -Tps "$src/groff_memo.ms" 2>/dev/null | ps2pdf - "$out/groff-ps2pdf/groff_memo.pdf"
groff -man -Tps "$src/groff_man.man" 2>/dev/null | ps2pdf - "$out/groff-ps2pdf/groff_man.pdf"

# groff of installed manual pages, both ways (the first of a fixed list that are installed).
n=0
for page in ls cp tar grep sed find bash gzip ssh less; do
  f="$(ls /usr/share/man/man1/"$page".1.gz 2>/dev/null | head -1)"
  [ -n "$f" ] || continue
  zcat "$f" | groff -man -Tpdf >"$out/groff-pdf/man-$page.pdf" 2>/dev/null || rm -f "$out/groff-pdf/man-$page.pdf"
  zcat "$f" | groff -man -Tps 2>/dev/null | ps2pdf - "$out/groff-ps2pdf/man-$page.pdf" || true
  n=$((n + 1))
  [ "$n" -ge 6 ] && break
done

# ghostscript: PostScript written by hand, and other producers' PDFs distilled again by pdfwrite.
mkdir -p "$out/ghostscript"
ps2pdf "$src/ghostscript.ps" "$out/ghostscript/ghostscript.pdf"

# reportlab and cairo.
mkdir -p "$out/reportlab" "$out/cairo"
(cd "$work" && /usr/bin/python3 "$src/reportlab_doc.py" "$out/reportlab/reportlab_doc.pdf")
(cd "$work" && /usr/bin/python3 "$src/reportlab_plain.py" "$out/reportlab/reportlab_plain.pdf")
for face in "DejaVu Sans" "DejaVu Serif" "DejaVu Sans Mono"; do
  name="cairo_$(echo "$face" | tr 'A-Z ' 'a-z_').pdf"
  (cd "$work" && CAIRO_FACE="$face" /usr/bin/python3 "$src/cairo_doc.py" "$out/cairo/$name")
done

# Distilled again by ghostscript's pdfwrite (its own font subsets and encodings).
for f in "$out"/pdflatex-OT1/*.pdf "$out"/reportlab/*.pdf; do
  gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile="$out/ghostscript/gs-$(basename "$f")" "$f" || true
done

# LibreOffice Writer's PDF export.
mkdir -p "$out/libreoffice"
soffice -env:UserInstallation=file://"$work"/lo --headless \
  --convert-to pdf:writer_pdf_Export --outdir "$work/lo-out" "$src/writer_doc.fodt" \
  "$here"/../../tests/fixtures/office/*.fodt >/dev/null 2>&1 || true
mv "$work"/lo-out/*.pdf "$out/libreoffice/" 2>/dev/null || true

# The PDFs Debian ships.
mkdir -p "$out/debian-doc"
find /usr/share/doc -name '*.pdf' -type f 2>/dev/null | while read -r f; do
  name="$(echo "${f#/usr/share/doc/}" | tr '/' '_')"
  cp "$f" "$out/debian-doc/$name"
done
find "$out" -name '*.pdf' | wc -l | sed 's/^/PDFs: /'
