// Reads arbitrary bytes with the Word XML reader. Bytes that begin like a ZIP package or a
// compound file are read as they are (through the container entry point); anything else is
// split at its first two NULs into three texts of a stored package: the main document part
// (also the extended properties), the first header part (also the core properties), and the
// footnotes, comments, custom properties and the main part's relationships. The last byte
// chooses the output markup and whether hidden text is read.
#include "core/Documents/WordXmlReader.h"
#include "FuzzPackage.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qv::TMSWordXDocument doc;
    if (!bytes.isEmpty()) {
        const uint8_t options = uint8_t(bytes.back());
        doc.TextFormating = qv::TMSTextFormating(options % 3);
        if (options & 4)
            doc.ParseItems.Include(qv::wpiHiddenText);
    }
    const bool container = bytes.startsWith("PK") || bytes.startsWith("\xD0\xCF");
    if (!container) {
        const qsizetype nul = bytes.indexOf('\0');
        const QByteArray main = nul < 0 ? bytes : bytes.left(nul);
        QByteArray rest = nul < 0 ? QByteArray() : bytes.mid(nul + 1);
        const qsizetype nul2 = rest.indexOf('\0');
        const QByteArray third = nul2 < 0 ? QByteArray() : rest.mid(nul2 + 1);
        if (nul2 >= 0)
            rest.truncate(nul2);
        bytes = qvfuzz::StoredZip({{"word/document.xml", main},
                                   {"word/header1.xml", rest},
                                   {"docProps/core.xml", rest},
                                   {"docProps/app.xml", main},
                                   {"word/footnotes.xml", third},
                                   {"word/comments.xml", third},
                                   {"docProps/custom.xml", third},
                                   {"word/_rels/document.xml.rels", third}});
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        doc.LoadFromContainerStream(buffer);
    } catch (const qv::EDocumentError &) {
    }
    (void)doc.Text().Text();
    for (const qv::TDocumentStory &story : doc.Stories())
        (void)story.Text.Text();
    return 0;
}
