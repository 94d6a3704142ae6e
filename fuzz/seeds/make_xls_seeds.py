# Writes the hand-made workbook-stream seeds of fuzz_xls (raw BIFF records, no compound file):
#
#   python3 fuzz/seeds/make_xls_seeds.py fuzz/seeds/fuzz_xls
import struct, sys

def rec(t, d=b''):
    return struct.pack('<HH', t, len(d)) + d

def cell(r, c, xf):
    return struct.pack('<HHH', r, c, xf)

def u8str(s, count16=True):  # BIFF8 string: count, flags, characters
    try:
        b, flags = s.encode('latin-1'), 0
    except UnicodeEncodeError:
        b, flags = s.encode('utf-16-le'), 1
    return (struct.pack('<H', len(s)) if count16 else struct.pack('<B', len(s))) + bytes([flags]) + b

def book(version, globals_, sheets, bof_len):
    bof = lambda dt: rec(0x0809, struct.pack('<HH', version, dt) + b'\0' * (bof_len - 4))
    def boundsheets(offsets):
        out = b''
        for (name, _), off in zip(sheets, offsets):
            nm = u8str(name, False) if version == 0x0600 else struct.pack('<B', len(name)) + name.encode('cp1251')
            out += rec(0x0085, struct.pack('<IBB', off, 0, 0) + nm)
        return out
    head = bof(5) + globals_
    size = len(head) + len(boundsheets([0] * len(sheets))) + 4
    offsets, bodies = [], b''
    for _, body in sheets:
        offsets.append(size + len(bodies))
        bodies += bof(0x10) + body + rec(0x000A)
    return head + boundsheets(offsets) + rec(0x000A) + bodies

def biff8():
    xf = lambda fmt: rec(0x00E0, struct.pack('<HH', 0, fmt) + b'\0' * 16)
    # Shared strings: the second one is split, its rest in a CONTINUE record as UTF-16.
    sst = struct.pack('<II', 3, 3) + u8str('Card 4111') + struct.pack('<HB', 6, 0) + b'Acc'
    cont = b'\x01' + 'ЖЖЖ'.encode('utf-16-le') + u8str('third')
    g = (rec(0x0042, struct.pack('<H', 1200)) + rec(0x0022, struct.pack('<H', 1)) +
         rec(0x041E, struct.pack('<H', 164) + u8str('yyyy-mm-dd')) + xf(0) + xf(14) + xf(164) +
         rec(0x00FC, sst) + rec(0x003C, cont))
    rk_int = lambda v: (v << 2) | 2
    s1 = (rec(0x0200, struct.pack('<IIHHH', 0, 1048576, 0, 256, 0)) +
          rec(0x00FD, cell(0, 0, 0) + struct.pack('<I', 0)) + rec(0x00FD, cell(0, 1, 0) + struct.pack('<I', 1)) +
          rec(0x0203, cell(1, 0, 1) + struct.pack('<d', 45000.0)) +
          rec(0x027E, cell(1, 1, 0) + struct.pack('<I', rk_int(1234))) +
          rec(0x00BD, struct.pack('<HH', 2, 0) + struct.pack('<HI', 0, rk_int(7) | 1) * 3 + struct.pack('<H', 2)) +
          rec(0x00BE, struct.pack('<HH', 3, 0) + struct.pack('<H', 2) * 2 + struct.pack('<H', 1)) +
          rec(0x0205, cell(4, 0, 0) + b'\x01\x00') + rec(0x0205, cell(4, 1, 0) + b'\x07\x01') +
          rec(0x0204, cell(5, 0, 0) + u8str('label text')) +
          rec(0x0006, cell(6, 0, 0) + b'\x00\x00\x00\x00\x00\x00\xff\xff' + b'\x08\x00' + b'\0' * 4 + b'\x00\x00') +
          rec(0x04BC, b'\0' * 10) + rec(0x0207, u8str('formula text')) +
          rec(0x0006, cell(6, 1, 0) + struct.pack('<d', 2.5) + b'\0' * 8))
    return book(0x0600, g, [('Sheet1', s1), ('Второй', rec(0x0201, cell(0, 0, 0)))], 16)

def biff5():
    xf = lambda fmt: rec(0x00E0, struct.pack('<HH', 0, fmt) + b'\0' * 12)
    g = (rec(0x0042, struct.pack('<H', 1251)) + rec(0x041E, struct.pack('<HB', 165, 8) + b'dd.mm.yy') +
         xf(0) + xf(165))
    label = lambda r, c, s: rec(0x0204, cell(r, c, 0) + struct.pack('<H', len(s)) + s.encode('cp1251'))
    s1 = (label(0, 0, 'Счёт 1234') + rec(0x0203, cell(1, 0, 1) + struct.pack('<d', 36526.0)) +
          rec(0x0006, cell(2, 0, 0) + b'\x00\x00\x00\x00\x00\x00\xff\xff' + b'\0' * 8) +
          rec(0x0207, struct.pack('<H', 4) + 'Итог'.encode('cp1251')))
    return book(0x0500, g, [('Лист1', s1)], 8)

out = sys.argv[1]
open(out + '/biff8_records', 'wb').write(biff8())
open(out + '/biff5_records', 'wb').write(biff5())
