// Reads arbitrary bytes as presentations through the office handler: as ".pptx" and as ".odp".
// Bytes that begin like a ZIP package are read as they are; anything else is split at its
// first NUL into "ppt/slides/slide1.xml" and "ppt/slides/slide10.xml" (the ".pptx"; what follows
// a second NUL is the first slide's relationships, a notes slide, a comments part and the custom
// properties) and into "content.xml" and "meta.xml" (the ".odp") of stored packages. Every input must end in
// reports, at most one failure for the file, never a crash.

#include "FuzzPackage.h"
#include "FuzzScan.h"

#include <cstdint>

namespace {

void Check(const QString &extension, const QByteArray &bytes)
{
    qvfuzz::ScanAsFile("fuzz_pptx", bytes, QStringLiteral("/fuzz/talk") + extension);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("PK")) {
        Check(QStringLiteral(".pptx"), bytes);
        Check(QStringLiteral(".odp"), bytes);
        return 0;
    }
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray first = nul < 0 ? bytes : bytes.left(nul);
    QByteArray second = nul < 0 ? QByteArray() : bytes.mid(nul + 1);
    const qsizetype nul2 = second.indexOf('\0');
    const QByteArray third = nul2 < 0 ? QByteArray() : second.mid(nul2 + 1);
    if (nul2 >= 0)
        second.truncate(nul2);
    Check(QStringLiteral(".pptx"),
          qvfuzz::StoredZip({{"ppt/slides/slide10.xml", second},
                             {"ppt/slides/slide1.xml", first},
                             {"ppt/slides/_rels/slide1.xml.rels", third},
                             {"ppt/notesSlides/notesSlide3.xml", third},
                             {"ppt/comments/modernComment_1.xml", third},
                             {"docProps/custom.xml", third}}));
    Check(QStringLiteral(".odp"), qvfuzz::StoredZip({{"content.xml", first}, {"meta.xml", second}}));
    return 0;
}
