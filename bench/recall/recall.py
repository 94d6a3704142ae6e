#!/usr/bin/env python3
"""Word recall of `quorvane-cli extract` against pdftotext, per producer folder.

   recall.py CORPUS CLI

Recall of one file: the share of the distinct words of pdftotext's text (three letters or more,
Unicode NFKC, punctuation around them taken off) that the extract output holds. Planted numbers
(SSN, card and other digit groups the sources plant) that pdftotext shows must stand whole in the
extract output: a number counts as found when its digits appear with no digit or letter glued to
either side.
"""
import os
import re
import subprocess
import sys
import unicodedata

corpus, cli = sys.argv[1], sys.argv[2]
WORD = re.compile(r"\w+(?:[-'’.]\w+)*")
NUMBER = re.compile(r"\b(?:\d{3}-\d{2}-\d{4}|\d{4} \d{4} \d{4} \d{4}|\d{9}|\d{8})\b")


def words(text):
    text = unicodedata.normalize('NFKC', text)
    return {w for w in WORD.findall(text) if sum(ch.isalpha() for ch in w) >= 3}


def run(args):
    p = subprocess.run(args, capture_output=True, timeout=300)
    return p.returncode, p.stdout.decode('utf-8', 'replace')


def measure(producer, folder, reference_folder):
    scores = []
    missing_numbers = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.pdf'):
            continue
        path = os.path.join(folder, name)
        ref_path = os.path.join(reference_folder, name)
        if not os.path.exists(ref_path):
            continue
        rc, ref = run(['pdftotext', '-enc', 'UTF-8', ref_path, '-'])
        if rc != 0:
            continue
        reference = words(ref)
        if not reference:
            continue
        # extract refuses a file over the scan's size rule; bench/read_document (RECALL_LARGE)
        # prints the same lines without it.
        large = os.environ.get('RECALL_LARGE')
        if large and os.path.getsize(path) > 1048576:
            rc, ours = run([large, path])
        else:
            rc, ours = run([cli, 'extract', path])
        ours_norm = unicodedata.normalize('NFKC', ours)
        got = words(ours_norm)
        score = len(reference & got) / len(reference)
        scores.append((score, name))
        for n in sorted(set(NUMBER.findall(unicodedata.normalize('NFKC', ref)))):
            if not re.search(r'(?<![\w])' + re.escape(n) + r'(?![\w])', ours_norm):
                missing_numbers.append(f'{name}: {n}')
        if os.environ.get('RECALL_VERBOSE'):
            lost = sorted(reference - got)
            print(f'  {producer}/{name}: {score:.3f} lost {len(lost)}: {" ".join(lost[:40])}', file=sys.stderr)
    if scores:
        mean = sum(s for s, _ in scores) / len(scores)
        rows.append((producer, len(scores), mean, min(scores), missing_numbers))


rows = []
for producer in sorted(os.listdir(corpus)):
    folder = os.path.join(corpus, producer)
    if not os.path.isdir(folder):
        continue
    measure(producer, folder, folder)
    marker = os.path.join(folder, '.reference')
    if os.path.exists(marker):
        other = open(marker).read().strip()
        measure(f'{producer} (against {other})', folder, os.path.join(corpus, other))

print('| Producer | Files | Mean | Worst | Planted numbers not found |')
print('|---|---|---|---|---|')
for producer, n, mean, worst, missing in rows:
    miss = '; '.join(missing) if missing else 'none'
    print(f'| {producer} | {n} | {mean:.3f} | {worst[0]:.3f} ({worst[1]}) | {miss} |')
