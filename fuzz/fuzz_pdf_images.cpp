// Takes arbitrary bytes as the objects of a PDF document ("N 0 obj ... endobj", as a scanner
// writes them one after the other) and decodes every image XObject among them, and every image
// drawn inline (BI ... ID ... EI), as a scanned page would be: the dictionary's bounds, the filters (JPEG,
// JPEG 2000, CCITT fax through the TIFF made around it, JBIG2 with the globals stream it names, RunLength,
// Flate and LZW with their predictors), the colour
// spaces with their palettes and profiles, the Decode arrays and masks. Text recognition is left out: it
// reads what these produce and is the recognition library's own. The decoded images are then put
// together as the bands of one page.
#include "core/Common/Errors.h"
#include "core/Documents/PdfFilters.h"
#include "core/Documents/PdfImages.h"
#include "core/Documents/PdfObjectSource.h"
#include "core/Documents/PdfObjects.h"
#include "core/Pictures/PageComposition.h"
#include "core/Scan/ScanBudget.h"

#include <leptonica/allheaders.h>

#include <QByteArray>
#include <QMap>

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // The data between "stream" and "endstream", inflated when the dictionary names Flate or
    // LZW, with the predictor of its /DecodeParms undone (as the reader does before it hands a
    // stream out).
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
        QByteArray data = T.mid(start, end - start);
        const QByteArray head = T.left(start);
        if (head.contains("/FlateDecode"))
            data = qv::pdf::FlateDecode(data, 4 * 1024 * 1024);
        else if (head.contains("/LZWDecode"))
            data = qv::pdf::LZWDecode(data, 4 * 1024 * 1024);
        else
            return data;
        qsizetype pos = 0;
        const qv::TPdfValue dict = qv::pdf::ParseValue(head, pos);
        const qv::TPdfValue &parms = dict.Get("DecodeParms");
        const auto integer = [&](const char *key, int fallback) {
            const qv::TPdfValue &v = parms.Get(key);
            return v.IsNumber() && v.AsNumber() >= -1e9 && v.AsNumber() <= 1e9 ? int(v.AsNumber()) : fallback;
        };
        return qv::pdf::UndoPredictor(data, integer("Predictor", 1), integer("Colors", 1),
                                      integer("BitsPerComponent", 8), integer("Columns", 1));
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
    // The colour spaces an inline image may name: those of the first resources that have any.
    qv::TPdfValue colourSpaces;
    for (const int number : objects.Numbers()) {
        colourSpaces = resolver.Get(resolver.Get(resolver.Object(number), "Resources"), "ColorSpace");
        if (!colourSpaces.IsNull())
            break;
    }
    // The decoded images, put together as the bands of one page afterwards: one under the
    // other, each at a resolution of 1 to 1.25 pixels a unit that its place in the input (or its
    // object number) says.
    std::vector<qv::TPlacedPicture> bands;
    double bottom = 0;
    const auto keep = [&](qv::TPix pixels, qsizetype seed) {
        if (!pixels || bands.size() >= 8)
            return;
        const double stretch = 1.0 + double(seed % 26) / 100.0;
        const double width = pixGetWidth(pixels.get()) / stretch,
                     height = pixGetHeight(pixels.get()) / stretch;
        bottom -= height;
        bands.push_back({std::move(pixels), 0, bottom, width, height});
    };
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
            qv::TPdfImage image = qv::DecodeInlineImage(
                bytes.mid(at + 3, id - at - 3), bytes.mid(id + 4, ei - id - 4), resolver, colourSpaces);
            if (image.Pixels)
                keep(qv::BoundedForRecognition(std::move(image.Pixels)), id);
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
                keep(qv::BoundedForRecognition(std::move(image.Pixels)), number);
        } catch (const qv::EDocumentError &) {
        }
    }
    {
        const qv::TScanBudgetScope budget;
        try {
            const qv::TPix page = qv::ComposedPage(bands);
            if (page && qint64(pixGetWidth(page.get())) * pixGetHeight(page.get()) > qv::kMaxRecognisedPixels)
                __builtin_trap(); // the page is bounded like any picture
        } catch (const qv::EDocumentError &) {
        }
    }
    return 0;
}
