// Reads arbitrary bytes as an e-book through the office handler (".epub": container, package,
// spine, content documents stripped of their markup). Bytes that begin like a ZIP package are
// read as they are; anything else is split at its NULs into "META-INF/container.xml",
// "OEBPS/content.opf", "OEBPS/a.xhtml", "OEBPS/nav.xhtml" and "OEBPS/toc.ncx" of a stored package (a missing part gets a small valid
// one, so each part is reached on its own). Every input must end in reports, at most one
// failure for the file, never a crash.

#include "FuzzPackage.h"
#include "FuzzScan.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith("PK")) {
        QList<QByteArray> parts = bytes.split('\0');
        const QByteArray defaults[] = {
            R"(<container><rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>)",
            R"(<package><metadata><title>T</title><meta name="n" content="c"/></metadata><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/><item id="n" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/><item id="t" href="toc.ncx" media-type="application/x-dtbncx+xml"/></manifest><spine toc="t"><itemref idref="a"/><itemref idref="a"/></spine></package>)",
            "<html><body><p>4111 1111 1111 1234</p></body></html>",
            "<html><body><nav><ol><li>1234</li></ol></nav></body></html>",
            "<ncx><navMap><navPoint><navLabel><text>1234</text></navLabel></navPoint></navMap></ncx>",
        };
        while (parts.size() < 5)
            parts.append(defaults[parts.size()]);
        bytes = qvfuzz::StoredZip({{"META-INF/container.xml", parts[0]},
                                   {"OEBPS/content.opf", parts[1]},
                                   {"OEBPS/a.xhtml", parts[2]},
                                   {"OEBPS/nav.xhtml", parts[3]},
                                   {"OEBPS/toc.ncx", parts[4]}});
    }
    qvfuzz::ScanAsFile("fuzz_epub", bytes, QStringLiteral("/fuzz/book.epub"));
    return 0;
}
