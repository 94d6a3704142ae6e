#!/usr/bin/env bash
# Times the .doc reader against antiword and catdoc on the same files.
#
#   bench/compare_doc.sh [BUILD_DIR]        (default: build-bench, a release build with benchmarks)
#
# Two corpora under ${QV_BENCH_DIR:-/tmp/quorvane-bench}/doc, made once by bench/gen_docs.py (needs
# LibreOffice): "tree", 20 documents of about 600 KB (a scan reads files up to 1 MiB), timed as a
# whole scan against antiword and catdoc over every file; and "large", three documents of 2.5 to
# 7 MB, each read alone by bench's read_document (no size limit) against antiword and catdoc.
# The scan exits 1 when it finds nothing (like grep), so failures are not held against it.
# Needs hyperfine, antiword, catdoc, soffice.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build-bench}
WORK=${QV_BENCH_DIR:-/tmp/quorvane-bench}/doc
RUNS=${QV_BENCH_RUNS:-10}
for tool in hyperfine antiword catdoc soffice python3; do
  command -v "$tool" >/dev/null || { echo "compare_doc: $tool is missing" >&2; exit 2; }
done
if [ ! -x "$BUILD/bin/read_document" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$BUILD" -j2 --target quorvane-cli read_document >/dev/null
CLI=$(realpath "$BUILD/bin/quorvane-cli")
READ=$(realpath "$BUILD/bin/read_document")

[ -d "$WORK/tree" ] || python3 bench/gen_docs.py --out "$WORK/tree" --count 20 --paragraphs 1400
if [ ! -d "$WORK/large" ]; then
  python3 bench/gen_docs.py --out "$WORK/large" --count 1 --paragraphs 6000 --seed 2
  mv "$WORK/large/doc00.doc" "$WORK/large/latin-6000.doc"
  python3 bench/gen_docs.py --out "$WORK/large" --count 4 --paragraphs 6000 --seed 3
  mv "$WORK/large/doc03.doc" "$WORK/large/cyrillic-6000.doc"
  rm -f "$WORK/large"/doc0*.doc
  python3 bench/gen_docs.py --out "$WORK/large" --count 1 --paragraphs 16000 --seed 4
  mv "$WORK/large/doc00.doc" "$WORK/large/latin-16000.doc"
fi
cat "$WORK"/tree/*.doc "$WORK"/large/*.doc >/dev/null
export HOME=$WORK/home
mkdir -p "$HOME"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== tree: $(ls "$WORK/tree" | wc -l) files, $(du -sb "$WORK/tree" | cut -f1) bytes"
hyperfine -N -i -w 1 -r "$RUNS" \
  "$CLI scan --no-progress --no-index --criterion credit-card:1234 $WORK/tree" \
  "sh -c 'antiword $WORK/tree/*.doc >/dev/null'" \
  "sh -c 'catdoc $WORK/tree/*.doc >/dev/null'"
for f in "$WORK"/large/*.doc; do
  echo "== $(basename "$f"): $(stat -c %s "$f") bytes"
  hyperfine -N -w 1 -r "$RUNS" "$READ -q $f" "antiword $f" "catdoc $f"
done
echo "== start-up alone: read_document of an empty argument list"
hyperfine -N -w 1 -r "$RUNS" "$READ -q"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
