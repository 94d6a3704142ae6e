#!/usr/bin/python3
"""Time and peak memory of `quorvane-cli scan --json` on files built to exhaust a scan's budget.

    /usr/bin/python3 bench/budgets.py [CLI] [WORKDIR]

CLI defaults to build-rel/bin/quorvane-cli (a release build), WORKDIR to a new temporary
folder, removed afterwards unless given. The cases:

  mail-bombs   a mail (below 1 MiB) with 20 attached ZIPs, each of 64 ZIPs of 16 text members
               of 1 MiB - 1 (about 20 GiB of text in all)
  docx-250     a .docx whose document part is 250 MiB of XML
  zip-docx     ten of those .docx in one ZIP
  7z-names     a 7z of 60,000 empty entries with 10,000-character names (written here; its
               header database unpacks to 1.2 GB)

Each line: the case, the input's size, seconds, peak resident memory ("Maximum resident set
size" of /usr/bin/time -v), and the scan's last JSON line (its counts). Only the standard library.
"""

import base64
import io
import json
import lzma
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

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


def seven_number(v):
    """A 7z number in its shortest form."""
    for n in range(8):
        if v < (1 << (7 * (n + 1))):
            return bytes([((0xff00 >> n) & 0xff) | (v >> (8 * n))]) + v.to_bytes(8, "little")[:n]
    return b"\xff" + struct.pack("<Q", v)


def names_7z(path, work, count=60000, length=10000):
    """A 7z of `count` empty entries with names of `length` characters, written here: 7z programs
    cannot make it (the names are longer than a path may be). Its header database is packed with
    LZMA, as 7z packs it, so the archive is a few hundred kilobytes."""
    del work
    names = b"".join((("%06d" % i) + "n" * (length - 6)).encode("utf-16-le") + b"\0\0" for i in range(count))
    bits = b"\xff" * (count // 8) + (bytes([(0xff << (8 - count % 8)) & 0xff]) if count % 8 else b"")
    files = b"\x05" + seven_number(count)
    files += b"\x0e" + seven_number(len(bits)) + bits  # every entry without a data stream
    files += b"\x0f" + seven_number(len(bits)) + bits  # ... and a file, not a folder
    files += b"\x11" + seven_number(1 + len(names)) + b"\x00" + names + b"\x00"
    raw = b"\x01" + files + b"\x00"
    dict_size = 1 << 24
    packed = lzma.compress(raw, format=lzma.FORMAT_RAW,
                           filters=[{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": 3, "lp": 0, "pb": 2}])
    header = b"\x17\x06" + seven_number(0) + seven_number(1) + b"\x09" + seven_number(len(packed)) + b"\x00"
    header += b"\x07\x0b" + seven_number(1) + b"\x00" + seven_number(1) + b"\x23\x03\x01\x01" + seven_number(5)
    header += bytes([0x5d]) + struct.pack("<I", dict_size)
    header += b"\x0c" + seven_number(len(raw)) + b"\x0a\x01" + struct.pack("<I", zlib.crc32(raw)) + b"\x00\x00"
    tail = struct.pack("<QQI", len(packed), len(header), zlib.crc32(header))
    with open(path, "wb") as f:
        f.write(b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(tail)) + tail + packed + header)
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
