#!/usr/bin/python3
"""Writes the seeds of fuzz_ppt in the target's wrapped form (an options byte, the length of the
"PowerPoint Document" stream, that stream, then the "Current User" stream) from the streams of
tests/fixtures/presentation/libreoffice.ppt.

Run from the repository's top folder: python3 fuzz/seeds/make_ppt_seeds.py
"""
import struct

PPT = "tests/fixtures/presentation/libreoffice.ppt"


def streams(path):
    """The streams of the root storage of a compound file (no storages below it are needed)."""
    d = open(path, "rb").read()
    ss = 1 << struct.unpack_from("<H", d, 30)[0]
    mss = 1 << struct.unpack_from("<H", d, 32)[0]
    nfat, dir0, _, cutoff, mfat0, _, _, _ = struct.unpack_from("<IIIIIIII", d, 44)
    difat = struct.unpack_from("<109I", d, 76)

    def sec(s):
        return d[(s + 1) * ss:(s + 2) * ss]

    fat = []
    for s in difat[:nfat]:
        fat += struct.unpack("<%dI" % (ss // 4), sec(s))

    def chain(s, table):
        out = []
        while s < 0xFFFFFFFA:
            out.append(s)
            s = table[s]
        return out

    dirb = b"".join(sec(s) for s in chain(dir0, fat))
    entries = []
    for i in range(len(dirb) // 128):
        e = dirb[i * 128:(i + 1) * 128]
        n = struct.unpack_from("<H", e, 64)[0]
        start, size = struct.unpack_from("<IQ", e, 116)
        entries.append((e[:max(0, n - 2)].decode("utf-16le"), e[66], start, size))
    mini = b"".join(sec(s) for s in chain(entries[0][2], fat))
    mfat = []
    for s in chain(mfat0, fat):
        mfat += struct.unpack("<%dI" % (ss // 4), sec(s))
    out = {}
    for name, kind, start, size in entries[1:]:
        if kind != 2:
            continue
        if size < cutoff:
            b = b"".join(mini[s * mss:(s + 1) * mss] for s in chain(start, mfat))
        else:
            b = b"".join(sec(s) for s in chain(start, fat))
        out[name] = b[:size]
    return out


st = streams(PPT)
doc, user = st["PowerPoint Document"], st["Current User"]
with open("fuzz/seeds/fuzz_ppt/libreoffice_streams", "wb") as f:
    f.write(bytes([0]) + struct.pack("<I", len(doc)) + doc + user)
with open("fuzz/seeds/fuzz_ppt/libreoffice_records_only", "wb") as f:
    f.write(bytes([1]) + struct.pack("<I", len(doc)) + doc)
