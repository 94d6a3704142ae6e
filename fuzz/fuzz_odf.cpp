// Reads arbitrary bytes with the OpenDocument text and spreadsheet readers. Bytes that begin
// like a ZIP package are read as they are; anything else becomes "content.xml" (and, split at
// the first NUL, "meta.xml") of a stored package. The last byte chooses the output markup.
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const uint8_t options = bytes.isEmpty() ? 0 : uint8_t(bytes.back());
    if (!bytes.startsWith("PK")) {
        const qsizetype nul = bytes.indexOf('\0');
        const QByteArray content = nul < 0 ? bytes : bytes.left(nul);
        const QByteArray meta = nul < 0 ? QByteArray() : bytes.mid(nul + 1);
        bytes = qvfuzz::StoredZip({{"content.xml", content}, {"meta.xml", meta}});
    }
    qv::TOpenOfficeTextDocument text;
    Read(text, bytes, options);
    qv::TOpenOfficeSpreadsheet sheet;
    Read(sheet, bytes, options);
    return 0;
}
