// Feeds arbitrary text through the markup stripper, with and without the "<body" marker, the
// way the HTML and XML handlers call it. Checks what always holds of its result: no tab after
// the first three characters it writes, and no great growth; and that the text fed in pieces
// (cut where the second byte says, as a reader's blocks would cut it) gives the same result.

#include "core/Formats/Markup.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_striptags: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool withMarker = data[0] & 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString out = qv::StripTags(withMarker ? QStringView(u"<body") : QStringView(), text);
    // Text outside tags is only ever dropped, and tag values are short.
    if (out.size() > text.size() * 10 + 16)
        Fail("result much longer than the input");
    for (qsizetype i = 3; i < out.size(); ++i) {
        if (out[i] == u'\t')
            Fail("tab after the first three characters");
    }
    const qsizetype step = 1 + (size > 1 ? data[1] % 13 : 0);
    qv::TTagStripper stripper(withMarker ? QStringView(u"<body") : QStringView());
    QString pieces;
    for (qsizetype at = 0; at < text.size(); at += step) {
        stripper.Feed(QStringView(text).mid(at, step));
        pieces += stripper.TakeLines();
    }
    stripper.Finish();
    pieces += stripper.TakeLines();
    if (pieces != out)
        Fail("the text fed in pieces gives another result");
    return 0;
}
