// Feeds arbitrary text through the markup stripper, with and without the "<body" marker, the
// way the HTML and XML handlers call it. Checks what always holds of its result: no tab after
// the first three characters it writes, and no great growth.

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
    return 0;
}
