#!/usr/bin/env python3
"""Writes src/core/Documents/PdfGlyphTables.cpp: the glyphs of the Latin text character set with
their codes in the Standard, MacRoman, WinAnsi and PDFDoc encodings, the text each becomes, and
the Hebrew letters by glyph name.

The codes come from the published encodings (WinAnsi is Windows-1252, MacRoman is Mac OS Roman,
PDFDoc is Latin-1 with its own rows 0x18-0x1F and 0x80-0xA0; Standard is written out below).
Run from the repository root: python3 tools/pdfglyphs/make_glyph_tables.py
"""
import string

ASCII = {0x20: 'space', 0x21: 'exclam', 0x22: 'quotedbl', 0x23: 'numbersign', 0x24: 'dollar',
         0x25: 'percent', 0x26: 'ampersand', 0x27: 'quotesingle', 0x28: 'parenleft',
         0x29: 'parenright', 0x2A: 'asterisk', 0x2B: 'plus', 0x2C: 'comma', 0x2D: 'hyphen',
         0x2E: 'period', 0x2F: 'slash', 0x3A: 'colon', 0x3B: 'semicolon', 0x3C: 'less',
         0x3D: 'equal', 0x3E: 'greater', 0x3F: 'question', 0x40: 'at', 0x5B: 'bracketleft',
         0x5C: 'backslash', 0x5D: 'bracketright', 0x5E: 'asciicircum', 0x5F: 'underscore',
         0x60: 'grave', 0x7B: 'braceleft', 0x7C: 'bar', 0x7D: 'braceright', 0x7E: 'asciitilde'}
DIGITS = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine']
for i, d in enumerate(DIGITS):
    ASCII[0x30 + i] = d
for c in string.ascii_letters:
    ASCII[ord(c)] = c

LATIN1 = ('space exclamdown cent sterling currency yen brokenbar section dieresis copyright '
          'ordfeminine guillemotleft logicalnot hyphen registered macron degree plusminus '
          'twosuperior threesuperior acute mu paragraph periodcentered cedilla onesuperior '
          'ordmasculine guillemotright onequarter onehalf threequarters questiondown Agrave Aacute '
          'Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis '
          'Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde '
          'Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls '
          'agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave eacute ecircumflex '
          'edieresis igrave iacute icircumflex idieresis eth ntilde ograve oacute ocircumflex '
          'otilde odieresis divide oslash ugrave uacute ucircumflex udieresis yacute thorn '
          'ydieresis').split()
UNI = {}
for code, name in ASCII.items():
    UNI.setdefault(chr(code), name)
for i, name in enumerate(LATIN1):
    UNI.setdefault(chr(0xA0 + i), name)
UNI[chr(0xA0)] = 'space'
UNI[chr(0xAD)] = 'hyphen'
OTHER = {0x20AC: 'Euro', 0x201A: 'quotesinglbase', 0x0192: 'florin', 0x201E: 'quotedblbase',
         0x2026: 'ellipsis', 0x2020: 'dagger', 0x2021: 'daggerdbl', 0x02C6: 'circumflex',
         0x2030: 'perthousand', 0x0160: 'Scaron', 0x2039: 'guilsinglleft', 0x0152: 'OE',
         0x017D: 'Zcaron', 0x2018: 'quoteleft', 0x2019: 'quoteright', 0x201C: 'quotedblleft',
         0x201D: 'quotedblright', 0x2022: 'bullet', 0x2013: 'endash', 0x2014: 'emdash',
         0x02DC: 'tilde', 0x2122: 'trademark', 0x0161: 'scaron', 0x203A: 'guilsinglright',
         0x0153: 'oe', 0x017E: 'zcaron', 0x0178: 'Ydieresis', 0x02D8: 'breve', 0x02C7: 'caron',
         0x02D9: 'dotaccent', 0x02DD: 'hungarumlaut', 0x02DB: 'ogonek', 0x02DA: 'ring',
         0x2044: 'fraction', 0xFB01: 'fi', 0xFB02: 'fl', 0x0141: 'Lslash', 0x0142: 'lslash',
         0x0131: 'dotlessi', 0x2212: 'minus', 0x00AF: 'macron', 0x00B8: 'cedilla'}
for u, n in OTHER.items():
    UNI[chr(u)] = n

# Standard encoding: ASCII with its two quotes, and its upper half.
STD = {c: n for c, n in ASCII.items()}
STD[0x27] = 'quoteright'
STD[0x60] = 'quoteleft'
STD_HIGH = {0o241: 'exclamdown', 0o242: 'cent', 0o243: 'sterling', 0o244: 'fraction', 0o245: 'yen',
            0o246: 'florin', 0o247: 'section', 0o250: 'currency', 0o251: 'quotesingle',
            0o252: 'quotedblleft', 0o253: 'guillemotleft', 0o254: 'guilsinglleft',
            0o255: 'guilsinglright', 0o256: 'fi', 0o257: 'fl', 0o261: 'endash', 0o262: 'dagger',
            0o263: 'daggerdbl', 0o264: 'periodcentered', 0o266: 'paragraph', 0o267: 'bullet',
            0o270: 'quotesinglbase', 0o271: 'quotedblbase', 0o272: 'quotedblright',
            0o273: 'guillemotright', 0o274: 'ellipsis', 0o275: 'perthousand', 0o277: 'questiondown',
            0o301: 'grave', 0o302: 'acute', 0o303: 'circumflex', 0o304: 'tilde', 0o305: 'macron',
            0o306: 'breve', 0o307: 'dotaccent', 0o310: 'dieresis', 0o312: 'ring', 0o313: 'cedilla',
            0o315: 'hungarumlaut', 0o316: 'ogonek', 0o317: 'caron', 0o320: 'emdash', 0o341: 'AE',
            0o343: 'ordfeminine', 0o350: 'Lslash', 0o351: 'Oslash', 0o352: 'OE',
            0o353: 'ordmasculine', 0o361: 'ae', 0o365: 'dotlessi', 0o370: 'lslash', 0o371: 'oslash',
            0o372: 'oe', 0o373: 'germandbls'}
STD.update(STD_HIGH)


def from_codec(codec):
    table = {}
    for b in range(0x20, 0x100):
        try:
            ch = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            continue
        if ch in UNI:
            table[b] = UNI[ch]
    return table


WIN = from_codec('cp1252')
MAC = from_codec('mac_roman')
PDFDOC = {b: ASCII[b] for b in range(0x20, 0x7F)}
PDFDOC[0x27] = 'quotesingle'
PDFDOC[0x60] = 'grave'
for i, n in enumerate('breve caron circumflex dotaccent hungarumlaut ogonek ring tilde'.split()):
    PDFDOC[0x18 + i] = n
for i, n in enumerate(('bullet dagger daggerdbl ellipsis emdash endash florin fraction guilsinglleft '
                       'guilsinglright minus perthousand quotedblbase quotedblleft quotedblright '
                       'quoteleft quoteright quotesinglbase trademark fi fl Lslash OE Scaron '
                       'Ydieresis Zcaron dotlessi lslash oe scaron zcaron').split()):
    PDFDOC[0x80 + i] = n
PDFDOC[0xA0] = 'Euro'
for i, n in enumerate(LATIN1[1:], start=0xA1):
    if i != 0xAD:
        PDFDOC[i] = n


def codes(table):
    first = {}
    for code in sorted(table):
        first.setdefault(table[code], code)
    return first


ENC = [codes(STD), codes(MAC), codes(WIN), codes(PDFDOC)]
names = set()
for e in ENC:
    names |= set(e)
names -= {'Lslash', 'currency'}
rows = sorted(names, key=lambda n: (n[0].islower(), n))
rows.insert(rows.index('hyphen') + 1, 'hyphenminus')
assert len(rows) == 228, len(rows)

ACCENTS = ('acute', 'circumflex', 'dieresis', 'grave', 'ring', 'tilde', 'cedilla', 'caron', 'slash')
PUNCT = {n: chr(c) for c, n in ASCII.items() if not n.isalpha() or len(n) > 1}
OWN = {'Eth': 'D', 'eth': 'd', 'Thorn': 'T', 'thorn': 'p', 'ordfeminine': 'a', 'yen': 'Y',
       'multiply': 'x', 'AE': 'AE', 'OE': 'OE', 'ae': 'ae', 'oe': 'oe', 'fi': 'fi', 'fl': 'fl',
       'mu': 'mu', 'onehalf': '1/2', 'onequarter': '1/4', 'threequarters': '3/4',
       'plusminus': '+-', 'trademark': 'tm', 'ellipsis': '...', 'onesuperior': '1',
       'twosuperior': '2', 'threesuperior': '3', 'circumflex': '^', 'tilde': '~',
       'periodcentered': '.', 'brokenbar': '|', 'exclamdown': '!', 'questiondown': '?',
       'perthousand': '%', 'bullet': '\u2022', 'dagger': '\u2020', 'daggerdbl': '\u2021',
       'degree': '\u00b0', 'ring': '\u00b0', 'copyright': '\u00a9', 'emdash': '\u2014',
       'paragraph': ''}
for n in 'acute breve caron quoteleft quoteright quotesinglbase guilsinglleft guilsinglright'.split():
    OWN[n] = "'"
for n in ('dieresis hungarumlaut quotedblbase quotedblleft quotedblright guillemotleft '
          'guillemotright').split():
    OWN[n] = '"'
for n in 'cedilla ogonek dotlessi'.split():
    OWN[n] = ','
for n in 'grave dotaccent'.split():
    OWN[n] = '`'
for n in 'endash hyphen hyphenminus logicalnot macron minus'.split():
    OWN[n] = '-'
for n in 'divide fraction'.split():
    OWN[n] = '/'
FIRST_LETTER = 'cent Euro florin germandbls ordmasculine registered section sterling'.split()


def text_of(name):
    if name in OWN:
        return OWN[name]
    if len(name) == 1:
        return name
    if name in DIGITS:
        return str(DIGITS.index(name))
    if name == 'space':
        return ' '
    if name in PUNCT:
        return PUNCT[name]
    if name in FIRST_LETTER:
        return name[0]
    for a in ACCENTS:
        if name.endswith(a) and len(name) == len(a) + 1:
            return name[0]
    raise SystemExit('no text for ' + name)


NO_NAME = set(string.ascii_letters) | set(
    'AE OE oe fi fl mu minus ampersand dollar equal exclam greater less question semicolon'.split())
assert sum(1 for r in rows if r in NO_NAME) == 67

HEBREW = [('alef', 0x5D0), ('bet', 0x5D1), ('gimel', 0x5D2), ('dalet', 0x5D3), ('he', 0x5D4),
          ('vav', 0x5D5), ('zayin', 0x5D6), ('het', 0x5D7), ('tet', 0x5D8), ('yod', 0x5D9),
          ('kaffinal', 0x5DA), ('finalkaf', 0x5DA), ('kaf', 0x5DB), ('lamed', 0x5DC),
          ('memfinal', 0x5DD), ('finalmem', 0x5DD), ('mem', 0x5DE), ('nunfinal', 0x5DF),
          ('finalnun', 0x5DF), ('nun', 0x5E0), ('samekh', 0x5E1), ('ayin', 0x5E2),
          ('pefinal', 0x5E3), ('finalpe', 0x5E3), ('pe', 0x5E4), ('tsadifinal', 0x5E5),
          ('finaltsadi', 0x5E5), ('tsadi', 0x5E6), ('qof', 0x5E7), ('resh', 0x5E8),
          ('shin', 0x5E9), ('tav', 0x5EA), ('newsheqelsign', 0x20AA)]
assert len(HEBREW) == 33


def cstr(text):
    out = ''
    for ch in text:
        if ch in '"\\':
            out += '\\' + ch
        elif 32 <= ord(ch) < 127:
            out += ch
        else:
            out += '\\u%04X' % ord(ch)
    return 'u"' + out + '"'


def octal(n):
    return '0%o' % n if n else '0'


lines = []
for r in rows:
    key = 'hyphen' if r == 'hyphenminus' else r
    c = [octal(e.get(key, 0)) for e in ENC]
    name = '' if r in NO_NAME else r
    lines.append('    {%s, %s, %s, %s, %s, "%s"},' % (*c, cstr(text_of(r)), name))
heb = ['    {u\'\\u%04X\', "%s"},' % (u, n) for n, u in HEBREW]

src = '''// Written by tools/pdfglyphs/make_glyph_tables.py; edit that script, not this file.
#include "core/Documents/PdfGlyphTables.h"

namespace qv {

namespace {

// StdEnc, MacRomanEnc, WinAnsiEnc, PDFDocEnc (octal; 0 where the encoding lacks the glyph),
// Character, Name (empty where the glyph is looked up by code only).
const TLatinCharacterSet kLatin[] = {
%s
};

const THebrewCharacterSet kHebrew[] = {
%s
};

} // namespace

std::span<const TLatinCharacterSet> LatinCharacterSet()
{
    return kLatin;
}

std::span<const THebrewCharacterSet> HebrewCharacterSet()
{
    return kHebrew;
}

} // namespace qv
''' % ('\n'.join(lines), '\n'.join(heb))
open('src/core/Documents/PdfGlyphTables.cpp', 'w').write(src)
print(len(rows), 'Latin rows,', len(HEBREW), 'Hebrew rows')
