#!/usr/bin/env python3
"""Writes the seeds of fuzz_reader_messages in the layouts the scan and its reader processes use
(little-endian; a text is its count of UTF-16 code units, then the units):

    python3 fuzz/seeds/make_reader_message_seeds.py fuzz/seeds/fuzz_reader_messages

The target's first byte picks the decoder: 0 report records, 1 `extract` lines, 2 an error text,
3 the name of a character set a reader asks for.
"""
import os
import struct
import sys


def text(s):
    units = s.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units


def report(status, percent, path, reason="", item=None):
    out = bytes([1, status]) + struct.pack("<I", percent) + text(path) + text(reason)
    if item is None:
        return out + bytes([0])
    flags, kind, check, location, member, value = item
    return out + bytes([flags | 1, kind, check]) + text(location) + text(member) + text(value)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    records = (
        report(1, 50, "/home/u/Documents/letter.docx")
        + report(2, 50, "/home/u/Documents/letter.docx",
                 item=(2 | 4 | 8, 0, 0, "/home/u/Documents/letter.docx", "", "1234"))
        + report(2, 50, "/home/u/mail/Inbox",
                 item=(16, 3, 2, "/home/u/mail/Inbox", "message 2/scan.png", "Z123"))
        + report(5, 0, "/home/u/Downloads/a.zip/b.pdf", "The reader stopped (signal 11)")
        + report(8, 100, "/home/u/big.iso", "Larger than the size limit \u00e9\u4e2d")
    )
    lines = (bytes([1, 0]) + text("/home/u/a.zip/notes.txt") + struct.pack("<I", 2)
             + text("first line 1234") + text("second \u00fc\u20ac"))
    seeds = {
        "records": b"\x00" + records,
        "lines": b"\x01" + lines,
        "error": b"\x02" + text("The reader's answer was malformed"),
        "charset": b"\x03" + text("ARMSCII-8"),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
