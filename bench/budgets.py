#!/usr/bin/python3
"""Time and peak memory of `quorvane-cli scan --json` on files built to exhaust a scan's budget.

    /usr/bin/python3 bench/budgets.py [CLI] [WORKDIR]

CLI defaults to build-rel/bin/quorvane-cli (a release build), WORKDIR to a new temporary
folder, removed afterwards unless given. The cases:

  mail-bombs   a mail (below 1 MiB) with 20 attached ZIPs, each of 64 ZIPs of 16 text members
               of 1 MiB - 1 (about 20 GiB of text in all)
  docx-250     a .docx whose document part is 250 MiB of XML
  zip-docx     ten of those .docx in one ZIP
  7z-names     a 7z of 60,000 empty entries with 10,000-character names (needs `7z`)

Each line: the case, the input's size, seconds, peak resident memory ("Maximum resident set
size" of /usr/bin/time -v), and the scan's last JSON line (its counts). Only the standard library.
"""

import base64
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

MIB = 1024 * 1024
CRITERION = "custom:1234"


def zip_bytes(members, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method, compresslevel=9) as z:
        for name, data in members:
            z.writestr(name, data)
    return out.getvalue()


def mail_with_bombs(path):
    # Members just below the archive handler's 1 MiB member size, so each is extracted.
    text = zip_bytes([("t%02d.txt" % i, b"0" * (MIB - 1)) for i in range(16)])
    # Deflated again: the copies of the same ZIP shrink to almost nothing, so the mail stays
    # below the 1 MiB a scan reads of a file on disk.
    inner = zip_bytes([("i%02d.zip" % i, text) for i in range(64)])
    boundary = "BOMBS"
    parts = ["From: a@example.org\r\nTo: b@example.org\r\nSubject: bombs\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"%s\"\r\n\r\n" % boundary,
             "--%s\r\nContent-Type: text/plain\r\n\r\nsee the attachments\r\n" % boundary]
    encoded = base64.encodebytes(inner).decode("ascii").replace("\n", "\r\n")
    for k in range(20):
        parts.append("--%s\r\nContent-Type: application/zip\r\nContent-Transfer-Encoding: base64\r\n"
                     "Content-Disposition: attachment; filename=\"bomb%02d.zip\"\r\n\r\n%s"
                     % (boundary, k, encoded))
    parts.append("--%s--\r\n" % boundary)
    with open(path, "w", newline="") as f:
        f.write("".join(parts))


def big_docx(path, part_bytes=250 * MIB):
    head = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
            b'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>')
    para = b"<w:p><w:r><w:t>the quick brown fox jumps over the lazy dog</w:t></w:r></w:p>"
    tail = b"</w:body></w:document>"
    body = para * ((part_bytes - len(head) - len(tail)) // len(para))
    types = (b'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
             b'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/>'
             b'<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
             b'officedocument.wordprocessingml.document.main+xml"/></Types>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("word/document.xml", head + body + tail)


def zip_of_docx(path, docx):
    with open(docx, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(zip_bytes([("d%d.docx" % i, data) for i in range(10)], zipfile.ZIP_STORED))


def names_7z(path, work):
    seven = shutil.which("7z")
    if not seven:
        return "skipped: no `7z` on this system (Debian's p7zip-full); python3 writes no 7z without py7zr"
    src = os.path.join(work, "names")
    os.makedirs(src, exist_ok=True)
    # 10,000 characters in folders of 200 (a file system allows 255 per component).
    for i in range(60000):
        name = "%06d" % i + "n" * 194
        rel = os.path.join(*(["d" * 200] * 49 + [name]))
        full = os.path.join(src, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        open(full, "wb").close()
    subprocess.run([seven, "a", "-bd", "-mx=9", path, "."], cwd=src, check=True,
                   stdout=subprocess.DEVNULL)
    shutil.rmtree(src)
    return None


def measure(cli, path):
    cmd = ["/usr/bin/time", "-v", cli, "scan", "--json", "--no-progress", "--criterion", CRITERION, path]
    run = subprocess.run(cmd, capture_output=True, text=True)
    seconds, rss = None, None
    for line in run.stderr.splitlines():
        line = line.strip()
        if line.startswith("Elapsed (wall clock) time"):
            clock = line.rsplit(" ", 1)[1].split(":")
            seconds = sum(float(p) * 60 ** i for i, p in enumerate(reversed(clock)))
        elif line.startswith("Maximum resident set size"):
            rss = int(line.rsplit(" ", 1)[1])
    lines = [l for l in run.stdout.splitlines() if l.strip()]
    failed = [json.loads(l) for l in lines if '"event":"failed"' in l]
    return seconds, rss, lines[-1] if lines else run.stderr.strip()[-200:], failed


def main():
    cli = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-rel/bin/quorvane-cli")
    if not os.access(cli, os.X_OK):
        sys.exit("budgets: no program at %s (build the target quorvane-cli first)" % cli)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("budgets: /usr/bin/time is needed for the peak memory")
    keep = len(sys.argv) > 2
    work = sys.argv[2] if keep else tempfile.mkdtemp(prefix="qv-budgets-")
    os.makedirs(work, exist_ok=True)
    try:
        cases = []
        mail = os.path.join(work, "bombs.eml")
        mail_with_bombs(mail)
        cases.append(("mail-bombs", mail))
        docx = os.path.join(work, "big.docx")
        big_docx(docx)
        cases.append(("docx-250", docx))
        zdocx = os.path.join(work, "docx10.zip")
        zip_of_docx(zdocx, docx)
        cases.append(("zip-docx", zdocx))
        seven = os.path.join(work, "names.7z")
        skipped = names_7z(seven, work)
        if skipped:
            print("7z-names: " + skipped)
        else:
            cases.append(("7z-names", seven))
        for name, path in cases:
            seconds, rss, last, failed = measure(cli, path)
            reasons = "; ".join(sorted({f.get("reason", "") for f in failed}))
            print("%-10s %9d bytes  %7.2f s  %8.1f MB peak  %s%s" % (
                name, os.path.getsize(path), seconds or -1, (rss or 0) / 1024.0, last,
                ("  [failed: " + reasons + "]") if failed else ""))
            sys.stdout.flush()
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
