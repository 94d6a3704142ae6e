#!/usr/bin/env python3
"""The memory of an idle reader process (quorvane-reader waiting for its next request).

Starts the reader program as a scan does (its end of a Unix socket as its argument), sends it
the scan's setup, and prints /proc/PID/smaps_rollup's Rss, Pss and Private (clean + dirty)
(a) once it is locked in, (b) after it has read FILES small text files handed over one by one,
(b2) after one larger text file read next (LARGE_MB),
(c) for a reader set up to read pictures (its text recogniser's models loaded), (d) each of
four readers waiting at once, as a scan on four threads has them. With --detail, the largest
private parts of each by mapping.

Private_Dirty is the memory the reader itself made (heap, stacks, the libraries' relocated
data): it stays the same from run to run. Private_Clean and Pss count the program's and the
libraries' file pages, shared with every other process that maps them: they change with what
else runs (a reader alone has them to itself; the scan and further readers share them). The
program is flushed to disk first: the page cache's pages of a file just written count as dirty.

  python3 bench/idle_reader.py build/bin/quorvane-reader [--files 10000] [--detail]
"""
import argparse
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

RM_SETUP, RM_FILE, RM_READY, RM_END, RM_ERROR = 1, 2, 3, 5, 6
PT_SOCIAL_SECURITY = 1


def text(s):
    units = s.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units


def frame(payload):
    return struct.pack("<I", len(payload)) + payload


def setup_message(ocr):
    criteria = [(PT_SOCIAL_SECURITY, "6789")]
    out = bytes([RM_SETUP, 1 if ocr else 0]) + struct.pack("<q", (512 << 20) + (64 << 20) + (512 << 20))
    out += struct.pack("<I", len(criteria))
    for kind, last in criteria:
        out += bytes([kind, 1]) + text(last)
    return out + struct.pack("<I", 0)  # no further character sets


def file_message(path):
    limits = struct.pack("<qqqqqq", 1 << 30, 512 << 20, 1000000, 64 << 20, 120000, 256 << 10) + b"\0"
    return bytes([RM_FILE]) + limits + text(".txt") + text(path) + text("") + b"\1"


class Reader:
    def __init__(self, program, ocr):
        self.sock, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        fd = theirs.fileno()
        self.proc = subprocess.Popen([program, str(fd)], pass_fds=(fd,), stderr=subprocess.DEVNULL)
        theirs.close()
        self.buffer = b""
        self.sock.sendall(frame(setup_message(ocr)))
        if self.next_kind() != RM_READY:
            sys.exit("the reader did not lock itself in")

    def next_kind(self):
        while True:
            if len(self.buffer) >= 4:
                (n,) = struct.unpack_from("<I", self.buffer)
                if len(self.buffer) >= 4 + n:
                    kind = self.buffer[4] if n else -1
                    self.buffer = self.buffer[4 + n:]
                    return kind
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                sys.exit("the reader ended (exit status %s)" % self.proc.wait())
            self.buffer += chunk

    def read(self, path):
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
        try:
            socket.send_fds(self.sock, [frame(file_message(path))], [fd])
        finally:
            os.close(fd)
        while self.next_kind() not in (RM_END, RM_ERROR):
            pass

    def close(self):
        self.sock.close()
        self.proc.wait()


def rollup(pid):
    fields = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                fields[parts[0].rstrip(":")] = int(parts[1])
    return fields


def private_by_mapping(pid, top=6):
    sizes, name = {}, None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            parts = line.split()
            if parts and "-" in parts[0] and not parts[0].endswith(":"):
                name = parts[5] if len(parts) > 5 else "[anonymous]"
                name = os.path.basename(name) if name.startswith("/") else name
            elif parts and parts[0] in ("Private_Clean:", "Private_Dirty:"):
                sizes[name] = sizes.get(name, 0) + int(parts[1])
    ranked = sorted(sizes.items(), key=lambda kv: -kv[1])
    return ranked if top is None else ranked[:top]


def show(label, reader, detail):
    time.sleep(0.3)  # the reader is waiting in its receive by now
    r = rollup(reader.proc.pid)
    private = r["Private_Clean"] + r["Private_Dirty"]
    heap = dict(private_by_mapping(reader.proc.pid, top=None)).get("[heap]", 0)
    print("%-34s Private %7d kB  Pss %7d kB  Rss %7d kB  (Private_Dirty %d kB, heap %d kB)"
          % (label, private, r["Pss"], r["Rss"], r["Private_Dirty"], heap))
    if detail:
        print("    " + ", ".join("%s %d kB" % kv for kv in private_by_mapping(reader.proc.pid)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reader", help="the quorvane-reader program")
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--large-mb", type=int, default=20)
    parser.add_argument("--detail", action="store_true")
    args = parser.parse_args()

    with open(args.reader, "rb") as program:
        os.fsync(program.fileno())
    reader = Reader(args.reader, ocr=False)
    show("(a) locked in", reader, args.detail)
    with tempfile.TemporaryDirectory(prefix="qv-idle-") as corpus:
        line = "Order 4411 shipped on 2026-03-14, reference 123-45-6789 kept on file.\n"
        for i in range(args.files):
            path = os.path.join(corpus, "f%05d.txt" % i)
            with open(path, "w") as f:
                f.write(line * (2048 // len(line)) + "note %d\n" % i)
            reader.read(path)
        show("(b) after %d small files" % args.files, reader, args.detail)
        # One larger file: what the reader grew for it, once it is idle again.
        path = os.path.join(corpus, "large.txt")
        with open(path, "w") as f:
            for i in range(args.large_mb * 1024 * 1024 // len(line)):
                f.write(line)
        reader.read(path)
    show("(b2) then one %d MB text file" % args.large_mb, reader, args.detail)
    reader.close()

    pictures = Reader(args.reader, ocr=True)
    show("(c) locked in, pictures read", pictures, args.detail)
    pictures.close()

    readers = [Reader(args.reader, ocr=False) for _ in range(4)]
    for i, each in enumerate(readers):
        show("(d) reader %d of 4 locked in" % (i + 1), each, args.detail)
    for each in readers:
        each.close()


if __name__ == "__main__":
    main()
