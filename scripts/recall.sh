#!/usr/bin/env bash
# Word recall of the PDF reader against pdftotext, per producer (see bench/recall/).
#
#   bash scripts/recall.sh [CORPUS_DIR] [QUORVANE_CLI]
#
# Makes the corpus in CORPUS_DIR (default build/recall-corpus) when it is not there yet, then
# prints a Markdown table: per producer the files, the mean and the worst recall, and the
# planted numbers the extract output did not hold whole. RECALL_VERBOSE=1 lists lost words.
# Files over 1 MiB, which extract refuses, are read with read_document (bench/) beside the CLI when it is
# built (the same lines, without the size rule).
set -euo pipefail
cd "$(dirname "$0")/.."
corpus="${1:-build/recall-corpus}"
cli="${2:-build/bin/quorvane-cli}"
[ -x "$cli" ] || { echo "recall: no $cli (build the Release tree first)" >&2; exit 2; }
if [ ! -d "$corpus" ]; then
  bash bench/recall/make_corpus.sh "$corpus"
fi
large="$(dirname "$cli")/read_document" # built with -DQV_BUILD_BENCH=ON
[ -x "$large" ] && export RECALL_LARGE="$large"
/usr/bin/python3 bench/recall/recall.py "$corpus" "$cli"
