#!/usr/bin/env python3
"""Writes src/core/Documents/PdfGlyphList.cpp: glyph names to Unicode (Adobe's published glyph
list, glyphlist.txt, as TeX Live ships it, and the TeX names of texglyphlist.txt beside it), and the codes of the simple base encodings
(Standard, WinAnsi, MacRoman, PDFDoc) as Unicode characters.

Run from the repository root: python3 tools/pdfglyphs/make_glyph_list.py [path/to/glyphlist.txt]
"""
import os
import sys


class _Tables:
    pass


# The encodings' glyph names as make_glyph_tables.py defines them (its part before the output).
tables = _Tables()
_source = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'make_glyph_tables.py')).read()
exec(_source.split('\nlines = []\n')[0], tables.__dict__)

path = sys.argv[1] if len(sys.argv) > 1 else \
    '/usr/share/texlive/texmf-dist/fonts/map/glyphlist/glyphlist.txt'
agl = {}
for line in open(path, encoding='utf-8'):
    if line.startswith('#') or ';' not in line:
        continue
    name, codes = line.strip().split(';')
    agl[name] = ''.join(chr(int(c, 16)) for c in codes.split())
# The names TeX's fonts add (texglyphlist.txt beside it): the first reading without private-use
# characters, where the published list lacks the name.
tex = os.path.join(os.path.dirname(path), 'texglyphlist.txt')
if os.path.exists(tex):
    for line in open(tex, encoding='utf-8'):
        if line.startswith('#') or ';' not in line:
            continue
        name, readings = line.strip().split(';')
        for reading in readings.split(','):
            chars = [int(c, 16) for c in reading.split()]
            if chars and not any(0xE000 <= c <= 0xF8FF for c in chars):
                text = ''.join(chr(c) for c in chars)  # surrogate pairs joined here
                try:
                    text = text.encode('utf-16-le', 'surrogatepass').decode('utf-16-le')
                except UnicodeDecodeError:
                    continue
                agl.setdefault(name, text)
                break
# Ligatures are spelled out: a search sees the letters a reader sees.
for name, letters in {'fi': 'fi', 'fl': 'fl', 'ff': 'ff', 'ffi': 'ffi', 'ffl': 'ffl', 'st': 'st',
                      'longs_t': 'st', 'f_f': 'ff', 'f_i': 'fi', 'f_l': 'fl', 'f_f_i': 'ffi',
                      'f_f_l': 'ffl', 'IJ': 'IJ', 'ij': 'ij'}.items():
    agl[name] = letters


def cstr(text):
    out = ''
    for ch in text:
        if ch in '"\\':
            out += '\\' + ch
        elif 32 <= ord(ch) < 127:
            out += ch
        elif ord(ch) > 0xFFFF:
            out += '\\U%08X' % ord(ch)
        else:
            out += '\\u%04X' % ord(ch)
    return 'u"' + out + '"'


def codec_table(codec):
    row = []
    for b in range(256):
        try:
            ch = bytes([b]).decode(codec) if b >= 0x20 else ''
        except UnicodeDecodeError:
            ch = ''
        row.append(ch)
    return row


std = [agl.get(tables.STD.get(b, ''), '') for b in range(256)]
win = codec_table('cp1252')
# Codes WinAnsi leaves undefined show a bullet, the space at 0xA0 and the soft hyphen at 0xAD
# are a space and a hyphen.
for b in (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D):
    win[b] = '\u2022'
win[0xA0] = ' '
win[0xAD] = '-'
mac = codec_table('mac_roman')
pdfdoc = [agl.get(tables.PDFDOC.get(b, ''), '') if b in tables.PDFDOC else '' for b in range(256)]
for b in range(0xA1, 0x100):
    if not pdfdoc[b] and b != 0xAD:
        pdfdoc[b] = chr(b)

entries = sorted(agl.items())
rows = ',\n'.join('    {"%s", %s}' % (n, cstr(u)) for n, u in entries)


def enc_rows(row):
    return ',\n'.join('    %s' % cstr(c) for c in row)


src = '''// Written by tools/pdfglyphs/make_glyph_list.py; edit that script, not this file.
#include "core/Documents/PdfGlyphList.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

struct TGlyphEntry {
    const char *Name;
    const char16_t *Text;
};

// Sorted by name (byte order).
const TGlyphEntry kGlyphs[] = {
%s
};

const char16_t *const kStandard[256] = {
%s
};

const char16_t *const kWinAnsi[256] = {
%s
};

const char16_t *const kMacRoman[256] = {
%s
};

const char16_t *const kPDFDoc[256] = {
%s
};

} // namespace

QString GlyphListText(QByteArrayView name)
{
    const auto *end = kGlyphs + sizeof(kGlyphs) / sizeof(kGlyphs[0]);
    const auto *it = std::lower_bound(kGlyphs, end, name, [](const TGlyphEntry &e, QByteArrayView n) {
        return QByteArrayView(e.Name, qsizetype(std::strlen(e.Name))) < n;
    });
    if (it == end || QByteArrayView(it->Name, qsizetype(std::strlen(it->Name))) != name)
        return {};
    return QString::fromUtf16(it->Text);
}

QString BaseEncodingText(TBaseEncoding encoding, int code)
{
    if (code < 0 || code > 255)
        return {};
    const char16_t *const *table = encoding == TBaseEncoding::Standard   ? kStandard
                                   : encoding == TBaseEncoding::WinAnsi  ? kWinAnsi
                                   : encoding == TBaseEncoding::MacRoman ? kMacRoman
                                                                         : kPDFDoc;
    return QString::fromUtf16(table[code]);
}

} // namespace qv
''' % (rows, enc_rows(std), enc_rows(win), enc_rows(mac), enc_rows(pdfdoc))
open('src/core/Documents/PdfGlyphList.cpp', 'w', encoding='utf-8').write(src)
print(len(entries), 'glyph names')
