// Reads arbitrary bytes with the PDF reader: cross-reference tables and streams, object
// streams, filters, the security handler, the page tree, fonts and page text, Form XObjects,
// and the stories (annotations, form fields, outline, information and XMP metadata). Input that does
// not begin like a PDF document gets a header, so that the fuzzer reaches the rest quickly.
#include "core/Documents/PdfReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith("%PDF-"))
        bytes.prepend("%PDF-1.7\n");
    qv::TSMPDFReader reader;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        reader.LoadFromStream(buffer);
    } catch (const qv::EDocumentError &) {
    }
    (void)reader.Text().Text();
    for (const qv::TDocumentStory &story : reader.Stories())
        (void)story.Text.Text();
    return 0;
}
