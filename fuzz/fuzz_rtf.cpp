// Feeds arbitrary bytes through the RTF-to-text converter as the RTF handler does: from memory,
// and as a stream that hands out only a few bytes a read (as a pipe or an archive member may),
// so that every control word, parameter and escape also lies across reads. Every input must end
// in a text or in the converter's own error, never in a crash or a hang, and both ways must give
// the same stories, the stream reporting at least every character it gave (what a caller charges
// to the budget covers the text it gets).

#include "platform/RichEdit.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

class PieceDevice : public QIODevice {
public:
    PieceDevice(const QByteArray &data, qint64 piece) : m_data(data), m_piece(piece)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = qMin(qMin(max, m_piece), qint64(m_data.size()) - m_pos);
        if (n <= 0)
            return 0;
        memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_piece;
    qint64 m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte: bit 0 makes the input RTF (so the fuzzer spends its time in the reader),
    // bits 1-4 the bytes a read hands out (1 to 16).
    if (size == 0)
        return 0;
    QByteArray bytes;
    if (data[0] & 1)
        bytes = "{\\rtf1";
    bytes.append(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qint64 piece = 1 + ((data[0] >> 1) & 15);

    std::optional<qv::TRtfDocument> whole;
    try {
        whole = qv::RtfBytesToStories(bytes);
    } catch (const qv::ERichEditError &) {
    }
    std::optional<qv::TRtfDocument> streamed;
    qint64 reported = 0;
    try {
        PieceDevice device(bytes, piece);
        streamed = qv::RtfToStories(device, [&reported](qint64 n) { reported += n; });
    } catch (const qv::ERichEditError &) {
    }
    if (whole.has_value() != streamed.has_value() || (whole && whole->Stories != streamed->Stories)) {
        std::fprintf(stderr, "fuzz_rtf: the stream and the bytes in memory read differently\n");
        std::abort();
    }
    if (streamed) {
        qint64 total = 0;
        for (const QString &s : streamed->Stories)
            total += s.size();
        if (reported < total) {
            std::fprintf(stderr, "fuzz_rtf: %lld characters reported, %lld given\n", (long long)reported,
                         (long long)total);
            std::abort();
        }
    }
    return 0;
}
