// The file phase on several threads with files whose reports are known before they are read: such
// a file goes to no worker's reader, its reports come out in its place, and the stream is the one
// that reading every file gives, whatever the threads, the window and where a cancel falls.

#include "FakeHandler.h"
#include "ScanRecorder.h"
#include "TestSupport.h"

#include "core/Privacy/KnownFileReports.h"
#include "core/Privacy/OrderedFileScan.h"
#include "core/Privacy/QueuedFileReader.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace qv;
using qvtest::Criterion;

namespace {

QString Line(TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item, int percent,
             const QString &reason)
{
    QString line = QStringLiteral("%1|%2|%3|%4").arg(int(s)).arg(path).arg(percent).arg(reason);
    if (item)
        line += QStringLiteral("|%1|%2").arg(item->Location(), item->Value());
    return line;
}

// Knows the files whose names are in Names, with the reports a reader gave for them before.
class TTestKnownFiles final : public IKnownFileReports {
public:
    QSet<QString> Names;
    QHash<QString, std::vector<TScanReport>> Reports;
    QStringList Asked, Replayed;

    bool Known(const TItem &Item) override
    {
        Asked << Item.Path;
        return Names.contains(Item.Path);
    }
    void Replay(const TItem &Item, const TPrivacyScanCallback &Record) override
    {
        Replayed << Item.Path;
        for (const TScanReport &r : Reports.value(Item.Path)) {
            bool cancel = false;
            Record(r.Status, r.Path, r.Item, cancel, r.Percent, r.Reason);
            if (cancel)
                return;
        }
    }
};

// Reads in this process and notes every file it was handed.
class TNotingReader final : public IQueuedFileReader {
public:
    TNotingReader(QMutex &Mutex, QStringList &Read) : m_mutex(Mutex), m_read(Read) {}
    void ReadFile(const TItem &Item, const TSearchItems &SearchItems,
                  const TPrivacyScanCallback &Record) override
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_read << Item.Path;
        }
        m_inner->ReadFile(Item, SearchItems, Record);
    }

private:
    QMutex &m_mutex;
    QStringList &m_read;
    const std::unique_ptr<IQueuedFileReader> m_inner = MakeInProcessFileReader();
};

class KnownFileReportsTest : public qvtest::RealScanTest {
protected:
    void SetUp() override
    {
        qvtest::RealScanTest::SetUp();
        // Files with no finding, one, and many (more reports than a worker's share of the window).
        for (int i = 0; i < 90; ++i) {
            QByteArray text = "row " + QByteArray::number(i) + "\n";
            for (int j = 0; j < i % 5; ++j)
                text += "card 4111 1111 1111 1234 again\n";
            Make(QStringLiteral("t/d%1/f%2.txt").arg(i % 4).arg(i), text);
        }
        const TPrivacyScanCallback none = [](TPrivacyScanStatus, const QString &, const IPrivacyItemPtr &,
                                             bool &, int, const QString &) {};
        CollectFiles(root + "/t", true, 0, none, queue);
        ASSERT_EQ(queue.Items().size(), 90u);
        items = {Criterion("1234", ptCreditCard)};
    }

    // The reports of each file read alone.
    QHash<QString, std::vector<TScanReport>> EachFile()
    {
        QHash<QString, std::vector<TScanReport>> out;
        const std::unique_ptr<IQueuedFileReader> reader = MakeInProcessFileReader();
        for (const TItem &item : queue.Items())
            reader->ReadFile(item, items,
                             [&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &it, bool &,
                                 int pct, const QString &reason) {
                                 out[item.Path].push_back({s, p, it, pct, reason});
                             });
        return out;
    }

    // The file phase over the queue; CancelAt: the line whose answer is cancel (none when empty),
    // and every answer after it, as a scan's client answers. ReadableAtEnd: no file may be read
    // before every file is added (as while the walk's reports wait for the client).
    QStringList Phase(int threads, int filesAhead, IKnownFileReports *known, const QString &cancelAt = {},
                      bool readableAtEnd = false)
    {
        read.clear();
        const TQueuedFileReaderFactory readers = [this] {
            return std::make_unique<TNotingReader>(mutex, read);
        };
        TOrderedFileScan scan(items, threads, TOrderedScanBounds{filesAhead}, readers, known);
        for (const TItem &item : queue.Items())
            scan.Add(item, readableAtEnd ? 1 : 0);
        QStringList out;
        bool cancelled = false;
        const int handed =
            scan.Finish([&](TPrivacyScanStatus s, const QString &p, const IPrivacyItemPtr &item, bool &cancel,
                            int pct, const QString &reason) {
                out << Line(s, p, item, pct, reason);
                cancelled = cancelled || out.last() == cancelAt;
                cancel = cancelled;
            });
        out << QStringLiteral("handed %1").arg(handed);
        return out;
    }

    TFileQueue queue;
    TSearchItems items;
    QMutex mutex;
    QStringList read;
};

} // namespace

TEST_F(KnownFileReportsTest, KnownFilesAreReplayedInTheirPlaceAndReadByNoWorker)
{
    const QStringList full = Phase(1, 0, nullptr);
    ASSERT_EQ(read.size(), 90);
    ASSERT_GT(full.filter(QStringLiteral("|1234")).size(), 100) << "the files hold findings";
    const QHash<QString, std::vector<TScanReport>> each = EachFile();

    struct Case {
        const char *name;
        int every; // every such file is known (1: all, 0: none)
    };
    const std::vector<Case> known = {{"none", 0}, {"all", 1}, {"every other", 2}, {"one in seven", 7}};
    for (const Case &c : known)
        for (const int threads : {1, 3, 8})
            for (const int ahead : {1, 4, 0})
                for (const bool atEnd : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << c.name << ", " << threads << " threads, " << ahead << " ahead"
                                 << (atEnd ? ", readable only at the end" : ""));
                    TTestKnownFiles files;
                    QStringList expectedRead, expectedReplayed;
                    for (size_t i = 0; i < queue.Items().size(); ++i) {
                        const QString path = queue.Items()[i].Path;
                        if (c.every && i % size_t(c.every) == 0) {
                            files.Names.insert(path);
                            files.Reports[path] = each.value(path);
                            expectedReplayed << path;
                        } else {
                            expectedRead << path;
                        }
                    }
                    EXPECT_EQ(Phase(threads, ahead, &files, {}, atEnd).join('\n').toStdString(),
                              full.join('\n').toStdString());
                    EXPECT_EQ(files.Asked.size(), 90) << "each file is asked about once";
                    EXPECT_EQ(files.Replayed, expectedReplayed) << "in queue order, each once";
                    read.sort();
                    expectedRead.sort();
                    EXPECT_EQ(read, expectedRead) << "no known file reaches a reader";
                }
}

TEST_F(KnownFileReportsTest, ACancelAtAKnownFileStopsAsAtAFileReadWhole)
{
    const QHash<QString, std::vector<TScanReport>> each = EachFile();
    const QStringList full = Phase(1, 0, nullptr);
    TTestKnownFiles files;
    for (size_t i = 0; i < queue.Items().size(); i += 2) {
        files.Names.insert(queue.Items()[i].Path);
        files.Reports[queue.Items()[i].Path] = each.value(queue.Items()[i].Path);
    }
    const auto fileOf = [](const QString &line) { return line.section('|', 1, 1); };
    // The stream up to the line answered with cancel: when the answer was to one of a file's
    // reports, the rest of them follow, and the next file's start, whose answer ends the queue.
    const auto stoppedAt = [&](qsizetype at, bool atStart) {
        QStringList out = full.mid(0, at + 1);
        if (!atStart) {
            while (at + 1 < full.size() && fileOf(full[at + 1]) == fileOf(full[at]))
                out << full[++at];
            if (at + 1 < full.size() - 1)
                out << full[++at];
        }
        QSet<QString> started;
        for (const QString &line : out)
            started.insert(fileOf(line));
        out << QStringLiteral("handed %1").arg(started.size() - 1);
        return out;
    };
    qsizetype finding = -1, start = -1;
    for (qsizetype i = 1; i < full.size(); ++i) {
        if (!files.Names.contains(fileOf(full[i])))
            continue;
        // The first finding of a known file that is not its last report; a known file's start.
        if (finding < 0 && full[i].contains(QStringLiteral("|1234")) &&
            !full[i - 1].contains(QStringLiteral("|1234")) && i + 1 < full.size() &&
            fileOf(full[i + 1]) == fileOf(full[i]) && i > full.size() / 3)
            finding = i;
        if (start < 0 && full[i].startsWith(QStringLiteral("1|")) && fileOf(full[i - 1]) != fileOf(full[i]) &&
            i > full.size() / 2)
            start = i;
    }
    ASSERT_GT(finding, 0);
    ASSERT_GT(start, 0);
    struct Case {
        const char *name;
        qsizetype at;
        bool atStart;
    };
    for (const Case &c : {Case{"a finding", finding, false}, Case{"the start", start, true}})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            TTestKnownFiles fresh;
            fresh.Names = files.Names;
            fresh.Reports = files.Reports;
            const QStringList got = Phase(threads, 0, &fresh, full[c.at]);
            EXPECT_EQ(got.join('\n').toStdString(), stoppedAt(c.at, c.atStart).join('\n').toStdString());
        }
}
