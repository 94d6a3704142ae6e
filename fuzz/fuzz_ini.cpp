// Feeds arbitrary bytes through the INI reader the way IniFile::load() sees a file: decoded by
// byte-order mark (or sniffed UTF-16, else the ANSI code page), then parsed. Whatever was read
// must survive being written and read again unchanged.

#include "platform/IniFile.h"
#include "platform/TextCodec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_ini: %s\n", what);
    std::abort();
}

bool SameContent(const qv::IniFile &a, const qv::IniFile &b)
{
    const auto &sa = a.sections();
    const auto &sb = b.sections();
    if (sa.size() != sb.size())
        return false;
    for (qsizetype i = 0; i < sa.size(); ++i) {
        if (sa[i].name != sb[i].name || sa[i].entries.size() != sb[i].entries.size())
            return false;
        for (qsizetype j = 0; j < sa[i].entries.size(); ++j) {
            if (sa[i].entries[j].key != sb[i].entries[j].key ||
                sa[i].entries[j].value != sb[i].entries[j].value)
                return false;
        }
    }
    return true;
}

// A lone UTF-16 surrogate cannot be written as UTF-8; the writer replaces it.
bool HasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate()) {
            if (i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            return true;
        }
        if (c.isLowSurrogate())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    qv::IniFile ini;
    ini.parse(qv::DecodeTextSniffing(bytes));

    // Everything listed must be found again through the lookups, first entry of a key winning.
    const QStringList names = ini.sectionNames();
    if (names.size() != ini.sections().size())
        Fail("sectionNames() and sections() disagree");
    for (const qv::IniFile::Section &s : ini.sections()) {
        if (!ini.hasSection(s.name))
            Fail("listed section not found");
        if (ini.keys(s.name).size() != s.entries.size())
            Fail("keys() lost entries");
        for (const qv::IniFile::Entry &e : s.entries) {
            if (!ini.hasKey(s.name, e.key))
                Fail("listed key not found");
            const QString first = ini.readString(s.name, e.key, QStringLiteral("\x01missing"));
            if (first == QStringLiteral("\x01missing"))
                Fail("readString fell back for a present key");
            (void)ini.readInteger(s.name, e.key, 0);
        }
    }

    // Text round trip: exact.
    const QString text = ini.toText();
    qv::IniFile again;
    again.parse(text);
    if (!SameContent(ini, again))
        Fail("parse(toText()) differs from the parsed content");
    if (again.toText() != text)
        Fail("second serialisation differs from the first");

    // Byte round trip, as save() and load() do it: exact unless the text held a lone surrogate,
    // and in every case a fixed point after one cycle.
    const QByteArray written = ini.toBytes();
    qv::IniFile reread;
    reread.parse(qv::DecodeTextSniffing(written));
    if (!HasLoneSurrogate(text) && !SameContent(ini, reread))
        Fail("bytes written by toBytes() read back differently");
    qv::IniFile reread2;
    reread2.parse(qv::DecodeTextSniffing(reread.toBytes()));
    if (!SameContent(reread, reread2))
        Fail("byte round trip is not stable after one cycle");

    // Without CR LF and byte-order mark the text must read back the same too.
    qv::IniWriteOptions lf;
    lf.crlf = false;
    lf.blankLineAfterSection = false;
    qv::IniFile fromLf;
    fromLf.parse(ini.toText(lf));
    if (!SameContent(ini, fromLf))
        Fail("LF-only serialisation reads back differently");
    return 0;
}
