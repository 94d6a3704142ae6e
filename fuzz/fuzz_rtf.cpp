// Feeds arbitrary bytes through the RTF-to-text converter as the RTF handler does. Every input
// must end in a text or in the converter's own error, never in a crash or a hang.

#include "platform/RichEdit.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Most inputs are made RTF, so the fuzzer spends its time in the reader.
    QByteArray bytes;
    if (size > 0 && (data[0] & 1))
        bytes = "{\\rtf1";
    bytes.append(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QString text = qv::RtfBytesToPlainText(bytes);
        (void)text;
    } catch (const qv::ERichEditError &) {
    }
    return 0;
}
