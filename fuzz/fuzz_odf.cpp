// Reads arbitrary bytes with the OpenDocument text, spreadsheet and presentation readers. Bytes
// that begin like a ZIP package are read as they are; anything else is read as a flat document
// and also becomes "content.xml" (and, split at its first two NULs, "meta.xml" and
// "styles.xml") of a stored package. The last byte chooses the output markup.
#include "core/Documents/OpenDocumentReader.h"
#include "FuzzPackage.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

void Read(qv::TCustomOpenOfficeDocument &doc, QByteArray bytes, uint8_t options)
{
    doc.TextFormating = qv::TMSTextFormating(options % 3);
    if (options & 4) {
        doc.OnConvertSysChar = [](qv::TMSWBaseDocument *, qv::TSMWordSysChar, const QString &value,
                                  QString &result) { result = value; };
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        doc.LoadFromStream(buffer);
    } catch (const qv::EDocumentError &) {
    }
    (void)doc.Text().Text();
    for (const qv::TDocumentStory &story : doc.Stories())
        (void)story.Text.Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const uint8_t options = bytes.isEmpty() ? 0 : uint8_t(bytes.back());
    if (!bytes.startsWith("PK")) {
        // The bytes as one flat document, then split into the parts of a package.
        qv::TOpenOfficeTextDocument flat;
        Read(flat, bytes, options);
        const QList<QByteArray> parts = bytes.split('\0');
        bytes = qvfuzz::StoredZip({{"content.xml", parts.value(0)},
                                   {"meta.xml", parts.value(1)},
                                   {"styles.xml", parts.value(2)}});
    }
    qv::TOpenOfficeTextDocument text;
    Read(text, bytes, options);
    qv::TOpenOfficeSpreadsheet sheet;
    Read(sheet, bytes, options);
    qv::TOpenOfficePresentation slides;
    Read(slides, bytes, options);
    return 0;
}
