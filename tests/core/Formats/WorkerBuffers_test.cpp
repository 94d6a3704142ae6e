// Buffers a scan worker keeps from file to file: a buffer given back is lent again with its
// memory, one far larger than recent needs is let go, nested users get buffers of their own,
// and files read on kept buffers give exactly the reports of files read on fresh ones.

#include "core/Formats/FormatHandlers.h"
#include "core/Formats/TextHandler.h"
#include "core/Formats/TextLines.h"
#include "core/Scan/ScanBudget.h"
#include "core/Scan/WorkerBuffers.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {

// Text as UTF-16 little-endian bytes with their byte-order mark.
QByteArray Utf16Le(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

TEST(WorkerBuffers, ABufferGivenBackIsLentAgainWithItsMemory)
{
    TWorkerBuffers buffers;
    const TWorkerBuffersScope lent(buffers);
    const QChar *first = nullptr;
    {
        TLentBuffer<QString> a;
        a->fill(u'x', 100000);
        first = a->constData();
        // Lent while the first is out (a mail's attachment read inside the mail): another one.
        TLentBuffer<QString> nested;
        nested->fill(u'y', 10);
        EXPECT_NE(nested->constData(), first);
    }
    TLentBuffer<QString> b;
    EXPECT_TRUE(b->isEmpty()); // emptied, not holding the last file's text
    b->resize(100000);
    EXPECT_EQ(b->constData(), first); // the same memory: nothing asked of the system
}

TEST(WorkerBuffers, OnlyABufferFarLargerThanRecentNeedsIsLetGo)
{
    constexpr qint64 KiB = 1024, MiB = 1024 * KiB;
    struct Case {
        const char *what;
        std::vector<qint64> before; // sizes given back first, in this order
        qint64 last;                // then this one
        bool kept;
    };
    const Case cases[] = {
        {"a block's worth after blocks", {256 * KiB, 256 * KiB, 256 * KiB}, 256 * KiB, true},
        {"small enough to keep whatever came before", {4 * KiB, 4 * KiB}, 1 * MiB, true},
        {"one huge line after ordinary blocks",
         {256 * KiB, 256 * KiB, 256 * KiB, 256 * KiB},
         32 * MiB,
         false},
        {"large buffers when files need them all the time",
         {8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB},
         8 * MiB,
         true},
    };
    for (const Case &c : cases) {
        TWorkerBuffers buffers;
        for (qint64 size : c.before) {
            QByteArray b;
            b.reserve(size);
            buffers.GiveBack(std::move(b));
            buffers.Take<QByteArray>(); // taken out again, so the pool holds only the last
        }
        QByteArray last;
        last.reserve(c.last);
        buffers.GiveBack(std::move(last));
        EXPECT_EQ(buffers.KeptBytes<QByteArray>() >= c.last, c.kept) << c.what;
    }
}

// The same files read one after the other on one worker's buffers, in blocks of a few bytes so
// that every buffer is filled, emptied and grown many times: the reports are those of each file
// read alone on fresh buffers. A long file before short ones shows text left over from it.
TEST(WorkerBuffers, FilesReadOnKeptBuffersGiveTheReportsOfFreshOnes)
{
    TScanLimits limits = CurrentScanLimits();
    limits.TextBlockBytes = 64;
    const TScopedScanLimits small(limits);
    QByteArray longText;
    for (int i = 0; i < 200; ++i)
        longText += "line " + QByteArray::number(i) + " card 4111 1111 1111 1234 and more words here\r\n";
    struct File {
        const char *ext;
        QByteArray bytes;
    };
    const File files[] = {
        {".txt", longText},
        {".txt", "short: 4111-1111-1111-1234\n"},
        {".txt", "\xEF\xBB\xBF"
                 "utf-8 \xE2\x80\x93 4111 1111 1111 1234\n"},
        {".txt", Utf16Le(QStringLiteral("wide 4111 1111 1111 1234\n"))},
        {".txt", "cafe\xE9 4111111111111234\r\n"},
        {".html", "<html><body><p>4111 1111</p><p> 1111 1234</p><b>4111 1111 1111 1234</b></body></html>"},
        {".txt", ""},
        {".txt", "no number at all\n"},
    };
    const TSearchItems items = qvtest::CardEndingIn(QStringLiteral("1234"));
    const auto read = [&](const File &f, qvtest::HandlerRecorder &rec) {
        std::unique_ptr<IExtensionHandler> h;
        if (QByteArray(f.ext) == ".html")
            h = std::make_unique<THtmlHandler>();
        else
            h = std::make_unique<TPlainTextHandler>();
        qvtest::CheckBytes(*h, QString::fromLatin1(f.ext), QStringLiteral("/f") + f.ext, f.bytes, items, rec);
    };
    std::vector<QStringList> fresh;
    for (const File &f : files) {
        qvtest::HandlerRecorder rec;
        read(f, rec);
        fresh.push_back(rec.summary());
    }
    EXPECT_GE(fresh[0].count(QStringLiteral("found:/f.txt")), 1);
    TWorkerBuffers buffers;
    const TWorkerBuffersScope lent(buffers);
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(files); ++i) {
            qvtest::HandlerRecorder rec;
            read(files[i], rec);
            EXPECT_EQ(rec.summary(), fresh[i]) << "file " << i << ", round " << round;
        }
    }
    // Every buffer came back to the worker.
    EXPECT_GT(buffers.KeptBytes<QByteArray>(), 0);
    EXPECT_GT(buffers.KeptBytes<QString>(), 0);
    EXPECT_GT(buffers.KeptBytes<TTextLines>(), 0);
}

} // namespace
