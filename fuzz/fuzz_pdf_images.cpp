// Takes arbitrary bytes as the objects of a PDF document ("N 0 obj ... endobj", as a scanner
// writes them one after the other) and decodes every image XObject among them, and every image
// drawn inline (BI ... ID ... EI), as a scanned page would be: the dictionary's bounds, the filters (JPEG,
// JPEG 2000, CCITT fax through the TIFF made around it, JBIG2 with the globals stream it names), the colour
// spaces with their palettes and profiles, the Decode arrays and masks. Text recognition is left out: it
// reads what these produce and is the recognition library's own.
#include "core/Common/Errors.h"
#include "core/Documents/PdfFilters.h"
#include "core/Documents/PdfImages.h"
#include "core/Documents/PdfObjectSource.h"
#include "core/Documents/PdfObjects.h"
#include "core/Scan/ScanBudget.h"

#include <QByteArray>
#include <QMap>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kMaxObjects = 64;

class TObjects : public qv::TSMPDFObjectSource {
public:
    explicit TObjects(const QByteArray &bytes)
    {
        for (qsizetype at = bytes.indexOf(" 0 obj"); at >= 0 && m_objects.size() < kMaxObjects;
             at = bytes.indexOf(" 0 obj", at + 1)) {
            qsizetype start = at;
            while (start > 0 && at - start < 6 && bytes[start - 1] >= '0' && bytes[start - 1] <= '9')
                --start;
            const int number = bytes.mid(start, at - start).toInt();
            qsizetype end = bytes.indexOf("endobj", at);
            if (end < 0)
                end = bytes.size();
            if (number > 0)
                m_objects.insert(number, bytes.mid(at + 6, end - at - 6));
        }
    }
    QList<int> Numbers() const { return m_objects.keys(); }
    QByteArray FetchObject(int N) override { return m_objects.value(N); }
    // The data between "stream" and "endstream", inflated when the dictionary names Flate (as
    // the reader does before it hands a stream out).
    QByteArray DecodeObjectStream(const QByteArray &T, int) override
    {
        qsizetype start = T.indexOf("stream");
        if (start < 0)
            return {};
        start += 6;
        if (start < T.size() && T[start] == '\r')
            ++start;
        if (start < T.size() && T[start] == '\n')
            ++start;
        qsizetype end = T.indexOf("endstream", start);
        if (end < 0)
            end = T.size();
        const QByteArray data = T.mid(start, end - start);
        if (T.left(start).contains("/FlateDecode"))
            return qv::pdf::FlateDecode(data, 4 * 1024 * 1024);
        return data;
    }

private:
    QMap<int, QByteArray> m_objects;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TObjects objects(bytes);
    qv::TPdfResolver resolver(&objects);
    // Pages the fuzzer makes stay small enough to decode many a second.
    qv::TScanLimits limits;
    limits.MaxInflatedBytes = 8 * 1024 * 1024;
    limits.MaxMilliseconds = 0;
    const qv::TScopedScanLimits scoped(limits);
    // Images drawn inline: the dictionary between "BI" and "ID", the data up to "EI".
    int inlineImages = 0;
    for (qsizetype at = bytes.indexOf("BI "); at >= 0 && inlineImages < 8;
         at = bytes.indexOf("BI ", at + 1)) {
        const qsizetype id = bytes.indexOf(" ID ", at);
        if (id < 0)
            break;
        qsizetype ei = bytes.indexOf("EI", id + 4);
        if (ei < 0)
            ei = bytes.size();
        ++inlineImages;
        const qv::TScanBudgetScope budget;
        try {
            qv::TPdfImage image = qv::DecodeInlineImage(bytes.mid(at + 3, id - at - 3),
                                                        bytes.mid(id + 4, ei - id - 4), resolver);
            if (image.Pixels)
                image.Pixels = qv::BoundedForRecognition(std::move(image.Pixels));
        } catch (const qv::EDocumentError &) {
        }
    }
    for (const int number : objects.Numbers()) {
        const qv::TScanBudgetScope budget; // one budget an image
        try {
            if (resolver.Get(resolver.Object(number), "Subtype").Bytes() != "Image")
                continue;
            qv::TPdfImage image = qv::DecodePdfImage(number, resolver);
            if (image.Pixels)
                image.Pixels = qv::BoundedForRecognition(std::move(image.Pixels));
        } catch (const qv::EDocumentError &) {
        }
    }
    return 0;
}
