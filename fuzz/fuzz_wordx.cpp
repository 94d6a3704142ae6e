// Reads arbitrary bytes with the Word XML reader. Bytes that begin like a ZIP package or a
// compound file are read as they are (through the container entry point); anything else
// becomes the main document part (and, split at the first NUL, the first header part) of a
// stored package. The last byte chooses the output markup and whether hidden text is read.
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
        const QByteArray rest = nul < 0 ? QByteArray() : bytes.mid(nul + 1);
        bytes = qvfuzz::StoredZip({{"word/document.xml", main},
                                   {"word/header1.xml", rest},
                                   {"docProps/core.xml", rest},
                                   {"docProps/app.xml", main}});
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        doc.LoadFromContainerStream(buffer);
    } catch (const qv::EDocumentError &) {
    }
    (void)doc.Text().Text();
    return 0;
}
