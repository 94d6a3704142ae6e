// Reads arbitrary bytes with the Word binary reader. Bytes that begin like a compound file are
// read as they are, their last byte giving the options (it is padding in a compound file).
// Otherwise the first byte holds the options and the rest becomes a document: either
// a bare main stream, or (option bit 5) a compound file whose "WordDocument" stream and table
// stream are the rest split at the position the next two bytes give, so that the fuzzer reaches
// the block, the piece table and the text without having to build a compound file.
//
// Option bits: 0-1 output markup, 2 macros read, 3 properties not read, 4 special characters
// left as they are, 5 wrap in a compound file, 6 the table stream is "0Table".
#include "core/Documents/WordBinaryReader.h"

#include "CfbWriter.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qv::TMSWordDocument doc;
    const bool compound = bytes.startsWith("\xD0\xCF");
    if (!bytes.isEmpty()) {
        const uint8_t options = uint8_t(compound ? bytes.back() : bytes.front());
        doc.TextFormating = qv::TMSTextFormating((options & 3) % 3);
        if (options & 4)
            doc.ParseItems.Include(qv::wpiVBA);
        if (options & 8)
            doc.ParseItems.Exclude(qv::wpiSummaryInformation);
        doc.ConvertSysCharacters = !(options & 16);
        if (!compound)
            bytes.remove(0, 1);
        if (!compound && (options & 32) && bytes.size() >= 2) {
            const qsizetype split = qMin<qsizetype>(uint8_t(bytes[0]) | (uint8_t(bytes[1]) << 8), bytes.size() - 2);
            const QByteArray main = bytes.mid(2, split), table = bytes.mid(2 + split);
            bytes = qvtest::BuildCfb({{"WordDocument", false, main, -1},
                                      {(options & 64) ? "0Table" : "1Table", false, table, -1}})
                        .bytes;
        }
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        doc.LoadFromStream(buffer);
    } catch (const qv::EDocumentError &) {
    }
    (void)doc.Text().Text();
    (void)doc.MacroText.Text();
    for (const qv::TDocumentStory &story : doc.Stories())
        (void)story.Text.Text();
    return 0;
}
