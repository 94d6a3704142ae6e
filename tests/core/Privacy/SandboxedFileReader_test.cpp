// Reading queued files in reader processes: the reports are those of a read in the scan's own
// process; a reader that crashes, runs away, runs out of memory, breaks out of its filter or
// lies about its file costs that file alone, with one failed report, and the next file is read.

#include "TestSupport.h"

#include "core/Formats/FormatHandlers.h"
#include "core/Formats/TextHandler.h"
#include "core/Privacy/FileWalker.h"
#include "core/Privacy/IndexedFileReader.h"
#include "core/Privacy/OrderedFileScan.h"
#include "core/Privacy/QueuedFileReader.h"
#include "core/Privacy/SandboxedFileReader.h"
#include "core/Scan/ScanBudget.h"
#include "platform/ProcessSandbox.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <atomic>

#include <signal.h>
#include <sys/stat.h>

using namespace qv;

namespace {

// One report as a line, every field a client sees.
QString Render(TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item, int percent,
               const QString &reason)
{
    QString line = QStringLiteral("%1 %2 %3 [%4]").arg(int(s)).arg(path).arg(percent).arg(reason);
    if (item)
        line += QStringLiteral(" item{%1|%2|%3|%4|%5|%6|%7|%8%9%10}")
                    .arg(item->Location(), item->LocationReal(), item->ArchiveName())
                    .arg(int(item->ItemType()))
                    .arg(item->Value())
                    .arg(int(item->Check()))
                    .arg(item->Ocr())
                    .arg(item->AllowOpen())
                    .arg(item->AllowVault())
                    .arg(item->AllowShred());
    return line;
}

TItem ItemFor(const QString &path, const QString &extension = {})
{
    TItem item;
    item.Path = path;
    item.Handler = HandlerForFile(path, &item.Extension);
    if (!extension.isEmpty())
        item.Extension = extension;
    struct stat st {};
    EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
    item.Device = st.st_dev;
    item.Inode = st.st_ino;
    return item;
}

// Endings of numbers the fixtures hold.
TSearchItems FixtureCriteria()
{
    TSearchItems items;
    for (const auto &[type, text] :
         std::initializer_list<std::pair<TPrivacySearchItemType, const char *>>{{ptCreditCard, "1234"},
                                                                                {ptSocialSecurity, "1120"},
                                                                                {ptCreditCard, "7777"},
                                                                                {ptSocialSecurity, "6789"},
                                                                                {ptCustom, "2001"}}) {
        TPrivacySearchItem item;
        item.ItemType = type;
        item.setText(QString::fromLatin1(text));
        item.Enabled = true;
        items.append(item);
    }
    return items;
}

class ReaderProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        RegisterFormatHandlers();
    }

    // Reads the file through Reader; each report as a line.
    QStringList Read(IQueuedFileReader &Reader, const TItem &Item, const TSearchItems &Criteria,
                     const std::function<void(TPrivacyScanStatus, bool &)> &Hook = {})
    {
        QStringList lines;
        Reader.ReadFile(Item, Criteria,
                        [&](TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item,
                            bool &cancel, int percent, const QString &reason) {
                            lines.append(Render(s, path, item, percent, reason));
                            if (Hook)
                                Hook(s, cancel);
                        });
        return lines;
    }

    QString Make(const QString &name, const QByteArray &bytes)
    {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        qvtest::WriteFile(path, bytes);
        return path;
    }

    QTemporaryDir tmp;
};

TSandboxOptions ProbeReaders()
{
    TSandboxOptions o;
    o.Program = qvtest::BinPath(QStringLiteral("qv_helper_reader_with_probes"));
    o.GraceMilliseconds = 500;
    return o;
}

TEST_F(ReaderProcessTest, EveryFixtureReadsTheSameAsInTheScansOwnProcess)
{
    // OCR included: the pictures' text is recognised in the reader too.
    const std::unique_ptr<IQueuedFileReader> inProcess = MakeInProcessFileReader();
    TSandboxedFileReader sandboxed;
    const TSearchItems criteria = FixtureCriteria();
    int files = 0;
    int findings = 0;
    QSet<pid_t> processes;
    QStringList paths;
    QDirIterator it(QStringLiteral(QV_FIXTURES_DIR), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // Text files first, then the rest: the process that read the text is replaced once, by one
    // that recognises text in pictures, which reads everything after.
    std::stable_sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return a.endsWith(QStringLiteral(".txt")) && !b.endsWith(QStringLiteral(".txt"));
    });
    for (const QString &path : paths) {
        const TItem item = ItemFor(path);
        if (!item.Handler)
            continue;
        SCOPED_TRACE(path.toStdString());
        const QStringList expected = Read(*inProcess, item, criteria);
        const QStringList got = Read(sandboxed, item, criteria);
        EXPECT_EQ(got.join('\n').toStdString(), expected.join('\n').toStdString());
        ++files;
        findings += int(expected.filter(QStringLiteral(" item{")).size());
        processes.insert(sandboxed.ProcessId());
    }
    EXPECT_GT(files, 50);
    EXPECT_GT(findings, 20) << "the criteria should find numbers in the fixtures";
    EXPECT_FALSE(processes.contains(0));
    EXPECT_EQ(processes.size(), 2);
}

TEST_F(ReaderProcessTest, AFileThatCannotBeOpenedFailsAsInTheScansOwnProcess)
{
    const QString path = Make(QStringLiteral("locked.txt"), "4111 1111 1111 1234\n");
    const TItem item = ItemFor(path);
    // Replaced after the walk saw it: another file under the same name.
    const TItem stale = item;
    const QString other = Make(QStringLiteral("other.txt"), "4111 1111 1111 1234\n");
    ASSERT_EQ(::rename(other.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
    const std::unique_ptr<IQueuedFileReader> inProcess = MakeInProcessFileReader();
    TSandboxedFileReader sandboxed;
    const QStringList expected = Read(*inProcess, stale, FixtureCriteria());
    ASSERT_TRUE(expected.join('\n').contains(QStringLiteral("Replaced by another file")));
    EXPECT_EQ(Read(sandboxed, stale, FixtureCriteria()).join('\n').toStdString(),
              expected.join('\n').toStdString());
}

TEST_F(ReaderProcessTest, AReaderThatGaveBackItsFreeHeapAfterALargeFileReadsTheNextInTheSameProcess)
{
    // A large file leaves free memory in the reader's heap, which it gives back once no request
    // waits (in the Release build: under AddressSanitizer its own allocator holds the memory).
    // Giving it back must not be a call the filter ends the reader for.
    const QByteArray line = "Order shipped on the fourteenth of March, its reference kept on file.\n";
    QByteArray large = line.repeated(4 * 1024 * 1024 / line.size()) + "card 4111 1111 1111 1234\n";
    const QString big = Make(QStringLiteral("large.txt"), large);
    const QString next = Make(QStringLiteral("next.txt"), "ssn 123-45-6789\n");
    const std::unique_ptr<IQueuedFileReader> inProcess = MakeInProcessFileReader();
    TSandboxedFileReader sandboxed;
    pid_t process = 0;
    for (const QString &path : {big, next}) {
        const QStringList expected = Read(*inProcess, ItemFor(path), FixtureCriteria());
        ASSERT_EQ(expected.filter(QStringLiteral(" item{")).size(), 1) << expected.join('\n').toStdString();
        EXPECT_EQ(Read(sandboxed, ItemFor(path), FixtureCriteria()).join('\n').toStdString(),
                  expected.join('\n').toStdString());
        ASSERT_NE(sandboxed.ProcessId(), 0) << path.toStdString();
        if (process != 0) {
            EXPECT_EQ(sandboxed.ProcessId(), process) << "the reader of the large file read the next one";
        }
        process = sandboxed.ProcessId();
    }
}

struct RunawayCase {
    const char *probe;
    QString reason;
};

class ReaderRunawayTest : public ReaderProcessTest, public ::testing::WithParamInterface<RunawayCase> {};

TEST_P(ReaderRunawayTest, CostsOneFileWithItsReasonAndTheNextFileIsRead)
{
    if (QByteArray(GetParam().probe) == "hog" && BuiltWithAddressSanitizer())
        GTEST_SKIP() << "no address-space bound under AddressSanitizer, whose shadow takes terabytes of it "
                        "(the Release build runs this case)";
    const QString probe = Make(QStringLiteral("probe.qvprobe"), QByteArray(GetParam().probe) + "\n");
    const QString next = Make(QStringLiteral("next.txt"), "card 4111 1111 1111 1234\n");
    TScanLimits limits = CurrentScanLimits();
    limits.MaxMilliseconds = 1000;
    const TScopedScanLimits scoped(limits);
    TSandboxedFileReader reader(ProbeReaders());

    const QStringList lines = Read(reader, ItemFor(probe, QStringLiteral(".qvprobe")), FixtureCriteria());
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    // The finding sent before the end stays; then the one failure.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("2 ") + probe)) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("5 %1 0 [%2]").arg(probe, GetParam().reason));
    EXPECT_EQ(reader.ProcessId(), 0) << "the process is gone";

    const QStringList after = Read(reader, ItemFor(next), FixtureCriteria());
    EXPECT_EQ(after.filter(QStringLiteral(" item{")).size(), 1) << after.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Probes, ReaderRunawayTest,
    ::testing::Values(RunawayCase{"abort", QStringLiteral("The reader stopped (signal 6)")},
                      RunawayCase{"spin", QStringLiteral("The reader took longer than 1 s")},
                      RunawayCase{"hog", QStringLiteral("The reader exceeded its memory limit")},
                      RunawayCase{"foreign", QStringLiteral("The reader's answer was malformed")},
                      // Everything that reaches beyond the reader is a call the filter ends it for.
                      RunawayCase{"call open", QStringLiteral("The reader stopped (signal 31)")},
                      RunawayCase{"call socket", QStringLiteral("The reader stopped (signal 31)")},
                      RunawayCase{"call connect", QStringLiteral("The reader stopped (signal 31)")},
                      RunawayCase{"call execve", QStringLiteral("The reader stopped (signal 31)")},
                      RunawayCase{"call fork", QStringLiteral("The reader stopped (signal 31)")},
                      RunawayCase{"call ptrace", QStringLiteral("The reader stopped (signal 31)")},
                      RunawayCase{"call kill-parent", QStringLiteral("The reader stopped (signal 31)")}));

TEST_F(ReaderProcessTest, AReaderKilledInTheMiddleOfAFileCostsThatFileAlone)
{
    // Three files in a queue, the middle one large enough that its reader is still at it when
    // it is killed at the file's first report.
    const QString first = Make(QStringLiteral("a.txt"), "4111 1111 1111 1234\n");
    QByteArray big;
    for (int i = 0; i < 400000; ++i)
        big += "line of filler text with no number in it at all, over and over again\n";
    big += "078-05-1120\n";
    const QString middle = Make(QStringLiteral("b.txt"), big);
    const QString last = Make(QStringLiteral("c.txt"), "078-05-1120 and 4111 1111 1111 7777\n");
    TFileQueue queue;
    for (const QString &p : {first, middle, last})
        queue.Add(ItemFor(p));

    TSandboxedFileReader *reader = nullptr;
    const TQueuedFileReaderFactory factory = [&]() -> std::unique_ptr<IQueuedFileReader> {
        auto made = std::make_unique<TSandboxedFileReader>();
        reader = made.get();
        return made;
    };
    QStringList found;
    QStringList failed;
    bool killed = false;
    ProcessFileQueue(
        queue, FixtureCriteria(),
        [&](TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item, bool &, int,
            const QString &reason) {
            if (s == drFound)
                found.append(item->Location() + QLatin1Char(' ') + item->Value());
            if (s == drFailed)
                failed.append(path + QLatin1Char(' ') + reason);
            // The handler's own start report of the middle file comes from the reader.
            if (s == drScanning && path == middle && reader && reader->ProcessId() && !killed) {
                killed = true;
                ASSERT_EQ(::kill(reader->ProcessId(), SIGKILL), 0);
            }
        },
        nullptr, {}, factory);
    ASSERT_TRUE(killed);
    EXPECT_EQ(failed.join('\n').toStdString(),
              (middle + QStringLiteral(" The reader stopped (signal 9)")).toStdString());
    EXPECT_EQ(found.join('\n').toStdString(),
              QStringList({first + QStringLiteral(" 1234"), last + QStringLiteral(" 1120"),
                           last + QStringLiteral(" 7777")})
                  .join('\n')
                  .toStdString());
}

TEST_F(ReaderProcessTest, AReaderProgramThatCannotStartFailsTheScanWithTheReason)
{
    TSandboxOptions options;
    options.Program = tmp.path() + QStringLiteral("/no-such-reader");
    TSandboxedFileReader reader(options);
    const QString path = Make(QStringLiteral("a.txt"), "4111 1111 1111 1234\n");
    try {
        Read(reader, ItemFor(path), FixtureCriteria());
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("no-such-reader cannot be started")))
            << e.what();
    }
}

TEST_F(ReaderProcessTest, ACancelAnswerEndsTheReaderAndTheNextFileGetsANewOne)
{
    const QString path = Make(QStringLiteral("a.txt"), "4111 1111 1111 1234\n4111 1111 1111 7777\n");
    TSandboxedFileReader reader;
    const QStringList lines = Read(reader, ItemFor(path), FixtureCriteria(),
                                   [](TPrivacyScanStatus, bool &cancel) { cancel = true; });
    EXPECT_EQ(lines.size(), 1) << "nothing after the cancel";
    EXPECT_EQ(reader.ProcessId(), 0);
    const QStringList again = Read(reader, ItemFor(path), FixtureCriteria());
    EXPECT_EQ(again.filter(QStringLiteral(" item{")).size(), 2) << again.join('\n').toStdString();
}

} // namespace

namespace {

// What `extract` shows, read in a reader process and in this one.
QStringList ExtractedInReader(const TItem &Item, const TSandboxOptions &Options = {})
{
    QStringList out;
    TExtractEvents events;
    events.OnLines = [&](const QString &location, const QStringList &lines, bool continued, bool member) {
        if (member && !continued)
            out.append(QStringLiteral("==> ") + location);
        out.append(lines);
    };
    events.OnMemberFailed = [&](const QString &location, const QString &reason) {
        out.append(QStringLiteral("failed ") + location + QLatin1Char(' ') + reason);
    };
    ExtractInReaderProcess(Item, events, Options);
    return out;
}

QStringList ExtractedHere(const TItem &Item)
{
    QStringList out;
    const auto text = std::dynamic_pointer_cast<TTextBasedFormatHandler>(Item.Handler);
    if (text && !Item.Handler->IsContainer())
        return text->ExtractShownLines(Item.Extension, Item.Path, nullptr);
    const TExtractedTextSink sink([&](const QString &location, const QStringList &lines, bool continued) {
        if (!continued)
            out.append(QStringLiteral("==> ") + location);
        out.append(lines);
    });
    Item.Handler->CheckFile(Item.Extension, Item.Path, QString(), nullptr, TSearchItems(),
                            [&](TPrivacyScanStatus s, const QString &location, const IPrivacyItemPtr &,
                                bool &, int, const QString &reason) {
                                if (s == drFailed)
                                    out.append(QStringLiteral("failed ") + location + QLatin1Char(' ') +
                                               reason);
                            });
    return out;
}

TEST_F(ReaderProcessTest, ExtractShowsTheSameLinesAsInTheScansOwnProcess)
{
    for (const char *fixture : {"office/body.docx", "linux/backup.tar.xz", "mail/zip.eml",
                                "pdf/ghostscript.pdf", "pictures/ssn.png", "text/libreoffice.rtf"}) {
        const QString path = QStringLiteral(QV_FIXTURES_DIR "/") + QLatin1String(fixture);
        SCOPED_TRACE(fixture);
        const TItem item = ItemFor(path);
        ASSERT_TRUE(item.Handler);
        const QStringList here = ExtractedHere(item);
        EXPECT_FALSE(here.isEmpty());
        EXPECT_EQ(ExtractedInReader(item).join('\n').toStdString(), here.join('\n').toStdString());
    }
}

TEST_F(ReaderProcessTest, AnExtractWhoseReaderStopsFailsWithTheReason)
{
    const QString probe = Make(QStringLiteral("probe.qvprobe"), "abort\n");
    try {
        ExtractedInReader(ItemFor(probe, QStringLiteral(".qvprobe")), ProbeReaders());
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "The reader stopped (signal 6)");
    }
}

} // namespace

namespace {

// What a TCountingReader saw; outlives it (a queue's reader goes with the queue's end).
struct TToldCounts {
    int Told = 0;             // files taken and not read yet
    QList<int> ToldWhenAsked; // per ReadFile, Told at the time (this file included)
    pid_t ProcessAfter = 0;   // the process once the last ReadFile returned
};

// A reader that passes everything on to a reader process and keeps count of how many files it
// had been told of, and taken, at the moment each file was asked for.
class TCountingReader final : public IQueuedFileReader {
public:
    TCountingReader(TSandboxOptions Options, TToldCounts &Counts) : Inner(std::move(Options)), Counts(Counts)
    {
    }
    void ReadFile(const TItem &Item, const TSearchItems &SearchItems,
                  const TPrivacyScanCallback &Record) override
    {
        Counts.Told = qMax(Counts.Told, 1);
        Counts.ToldWhenAsked.append(Counts.Told);
        Inner.ReadFile(Item, SearchItems, Record);
        --Counts.Told;
        Counts.ProcessAfter = Inner.ProcessId();
    }
    bool Ahead(const TItem &Item, const TSearchItems &SearchItems) override
    {
        const bool taken = Inner.Ahead(Item, SearchItems);
        Counts.Told += taken ? 1 : 0;
        return taken;
    }
    TSandboxedFileReader Inner;
    TToldCounts &Counts;
};

// The reports of a queue read with ProcessFileQueue, each as a line; Hook may answer a cancel.
QStringList ReadQueue(const QStringList &Paths, const TQueuedFileReaderFactory &Readers,
                      const std::function<void(TPrivacyScanStatus, const QString &, bool &)> &Hook = {})
{
    TFileQueue queue;
    for (const QString &p : Paths)
        queue.Add(
            ItemFor(p, p.endsWith(QStringLiteral(".qvprobe")) ? QStringLiteral(".qvprobe") : QString()));
    QStringList lines;
    ProcessFileQueue(
        queue, FixtureCriteria(),
        [&](TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item, bool &cancel, int percent,
            const QString &reason) {
            lines.append(Render(s, path, item, percent, reason));
            if (Hook)
                Hook(s, path, cancel);
        },
        nullptr, {}, Readers);
    return lines;
}

TQueuedFileReaderFactory Counting(TCountingReader *&Made, TToldCounts &Counts, TSandboxOptions Options = {})
{
    return [&Made, &Counts, Options]() -> std::unique_ptr<IQueuedFileReader> {
        auto made = std::make_unique<TCountingReader>(Options, Counts);
        Made = made.get();
        return made;
    };
}

TEST_F(ReaderProcessTest, AQueueReadWithFilesInFlightGivesEveryReportInOrderAsInTheScansOwnProcess)
{
    // Every fixture in one queue: text first, so that the process is replaced by one that
    // recognises pictures while files are told to the one before.
    QStringList paths;
    QDirIterator it(QStringLiteral(QV_FIXTURES_DIR), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (HandlerForFile(path))
            paths.append(path);
    }
    std::sort(paths.begin(), paths.end());
    std::stable_sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return a.endsWith(QStringLiteral(".txt")) && !b.endsWith(QStringLiteral(".txt"));
    });
    ASSERT_GT(paths.size(), 50);
    const QStringList expected = ReadQueue(paths, InProcessFileReaders());
    TCountingReader *reader = nullptr;
    TToldCounts counts;
    const QStringList got = ReadQueue(paths, Counting(reader, counts));
    EXPECT_EQ(got.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_GT(
        std::count_if(counts.ToldWhenAsked.begin(), counts.ToldWhenAsked.end(), [](int n) { return n > 1; }),
        paths.size() / 2)
        << "most files were sent before the one before them was done";
}

TEST_F(ReaderProcessTest, AReaderKilledWithFilesInFlightCostsTheFileItWasReadingAlone)
{
    QByteArray big;
    for (int i = 0; i < 400000; ++i)
        big += "line of filler text with no number in it at all, over and over again\n";
    big += "078-05-1120\n";
    const QStringList paths{Make(QStringLiteral("a.txt"), "4111 1111 1111 1234\n"),
                            Make(QStringLiteral("b.txt"), "078-05-1120\n"),
                            Make(QStringLiteral("c.txt"), big),
                            Make(QStringLiteral("d.txt"), "4111 1111 1111 7777\n"),
                            Make(QStringLiteral("e.txt"), "078-05-1120 and 4111 1111 1111 1234\n"),
                            Make(QStringLiteral("f.txt"), "4111 1111 1111 7777\n")};
    const QStringList expected = ReadQueue(paths, InProcessFileReaders());
    TCountingReader *reader = nullptr;
    TToldCounts counts;
    bool killed = false;
    int toldAtKill = 0;
    const QStringList got =
        ReadQueue(paths, Counting(reader, counts), [&](TPrivacyScanStatus s, const QString &path, bool &) {
            // The handler's own start report of the large file comes from the reader.
            if (s == drScanning && path == paths[2] && reader->Inner.ProcessId() && !killed) {
                killed = true;
                toldAtKill = counts.Told;
                ASSERT_EQ(::kill(reader->Inner.ProcessId(), SIGKILL), 0);
            }
        });
    ASSERT_TRUE(killed);
    EXPECT_GE(toldAtKill, 3) << "the files after the large one were in flight";
    // Every other file's reports exactly as in the scan's own process, in order; of the large
    // one's, its one failure, before anything of the file after it.
    const auto without = [&](const QStringList &lines) {
        QStringList kept;
        for (const QString &line : lines)
            if (!line.contains(paths[2]))
                kept.append(line);
        return kept;
    };
    EXPECT_EQ(without(got).join('\n').toStdString(), without(expected).join('\n').toStdString());
    const QStringList failed = got.filter(QRegularExpression(QStringLiteral("^5 ")));
    EXPECT_EQ(failed.join('\n').toStdString(),
              QStringLiteral("5 %1 0 [The reader stopped (signal 9)]").arg(paths[2]).toStdString());
    EXPECT_TRUE(got.filter(QRegularExpression(QStringLiteral("^2 ") + QRegularExpression::escape(paths[2])))
                    .isEmpty());
    const qsizetype failure = got.indexOf(failed.value(0));
    const qsizetype next =
        std::find_if(got.begin(), got.end(), [&](const QString &l) { return l.contains(paths[3]); }) -
        got.begin();
    EXPECT_LT(failure, next);
}

TEST_F(ReaderProcessTest, FilesThatCannotBeOpenedAmongFilesInFlightKeepTheNextFilesDescriptors)
{
    // A file the scan cannot open goes to the reader without a descriptor, and the system hands
    // it over in one read with the request after it (which has one): that descriptor is the
    // next file's, not one to throw away. Unopenable files alone, in a row and last.
    const QList<bool> replaced{false, true, false, true, true, false, false, true, false, true};
    std::vector<TItem> items;
    for (qsizetype i = 0; i < replaced.size(); ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i);
        const QString path = Make(name, i % 2 ? "078-05-1120\n" : "4111 1111 1111 1234\n");
        items.push_back(ItemFor(path));
        if (replaced[i]) {
            // Replaced after the walk saw it: another file under the same name.
            const QString other = Make(name + QStringLiteral(".new"), "4111 1111 1111 7777\n");
            ASSERT_EQ(::rename(other.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
        }
    }
    const auto read = [&](const TQueuedFileReaderFactory &Readers) {
        TFileQueue queue;
        for (const TItem &item : items)
            queue.Add(item);
        QStringList lines;
        ProcessFileQueue(
            queue, FixtureCriteria(),
            [&](TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item, bool &, int percent,
                const QString &reason) { lines.append(Render(s, path, item, percent, reason)); },
            nullptr, {}, Readers);
        return lines;
    };
    const QStringList expected = read(InProcessFileReaders());
    ASSERT_EQ(expected.filter(QStringLiteral("Replaced by another file")).size(), replaced.count(true));
    TCountingReader *reader = nullptr;
    TToldCounts counts;
    EXPECT_EQ(read(Counting(reader, counts)).join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_GT(std::count(counts.ToldWhenAsked.begin(), counts.ToldWhenAsked.end(), 4), 0)
        << "files were in flight";
}

TEST_F(ReaderProcessTest, TheTimeLimitCountsFromWhenTheReaderStartsEachFileNotWhenItWasSent)
{
    // Three files that each take 0.7 s of a 1 s limit (1.5 s with the grace before the scan
    // ends a reader), all sent at once, then one that never ends: the first three are read
    // whole, the last one fails, and the file after it is read by the next process.
    const QStringList paths{
        Make(QStringLiteral("1.qvprobe"), "busy 700\n"), Make(QStringLiteral("2.qvprobe"), "busy 700\n"),
        Make(QStringLiteral("3.qvprobe"), "busy 700\n"), Make(QStringLiteral("4.qvprobe"), "spin\n"),
        Make(QStringLiteral("5.txt"), "4111 1111 1111 1234\n")};
    TScanLimits limits = CurrentScanLimits();
    limits.MaxMilliseconds = 1000;
    const TScopedScanLimits scoped(limits);
    TCountingReader *reader = nullptr;
    TToldCounts counts;
    const QStringList got = ReadQueue(paths, Counting(reader, counts, ProbeReaders()));
    QStringList failed = got.filter(QRegularExpression(QStringLiteral("^5 ")));
    EXPECT_EQ(failed.join('\n').toStdString(),
              QStringLiteral("5 %1 0 [The reader took longer than 1 s]").arg(paths[3]).toStdString());
    for (const QString &path : paths)
        EXPECT_EQ(
            got.filter(QRegularExpression(QStringLiteral("^2 ") + QRegularExpression::escape(path) + " "))
                .size(),
            1)
            << path.toStdString() << "\n"
            << got.join('\n').toStdString();
    EXPECT_GE(counts.ToldWhenAsked.value(2), 2) << "the third file was sent before the second was done";
}

struct CancelCase {
    const char *name;
    bool flag; // the scan's cancel flag, else the client's answer to a report
};

class ReaderCancelTest : public ReaderProcessTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ReaderCancelTest, ACancelWithFilesInFlightEndsTheReaderAndReportsNothingOfThem)
{
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths.append(Make(QStringLiteral("%1.txt").arg(i), "4111 1111 1111 1234\n4111 1111 1111 7777\n"));
    std::atomic<bool> flag{false};
    TScanLimits limits = CurrentScanLimits();
    limits.Cancel = &flag;
    const TScopedScanLimits scoped(limits);
    TCountingReader *reader = nullptr;
    TToldCounts counts;
    bool cancelled = false;
    int toldAtCancel = 0;
    const QStringList got = ReadQueue(paths, Counting(reader, counts),
                                      [&](TPrivacyScanStatus s, const QString &path, bool &cancel) {
                                          // A client that cancelled answers so from then on.
                                          bool answer = cancelled;
                                          if (s == drFound && path == paths[1] && !cancelled) {
                                              cancelled = true;
                                              toldAtCancel = counts.Told;
                                              if (GetParam().flag)
                                                  flag = true;
                                              else
                                                  answer = true;
                                          }
                                          cancel = answer;
                                      });
    ASSERT_TRUE(cancelled);
    EXPECT_GE(toldAtCancel, 2) << "files after the second were in flight";
    const QString joined = got.join('\n');
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(got.filter(paths[i]).size(), i == 2 ? 1 : 0) << joined.toStdString();
    EXPECT_TRUE(got.last().startsWith(QStringLiteral("1 ") + paths[2])) << "only the queue's announcement";
    EXPECT_TRUE(got.filter(QRegularExpression(QStringLiteral("^5 "))).isEmpty()) << joined.toStdString();
    EXPECT_EQ(counts.ProcessAfter, 0) << "the process that held the files in flight is ended";
}

INSTANTIATE_TEST_SUITE_P(Ways, ReaderCancelTest,
                         ::testing::Values(CancelCase{"answer", false}, CancelCase{"flag", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Files of a few lines, every seventh with a finding.
QStringList SmallFiles(const QString &Folder, int Count)
{
    QStringList paths;
    for (int i = 0; i < Count; ++i) {
        const QString path = QStringLiteral("%1/%2.txt").arg(Folder).arg(i, 4, 10, QLatin1Char('0'));
        qvtest::WriteFile(path, i % 7 == 0 ? QByteArray("card 4111 1111 1111 1234\nand 078-05-1120\n")
                                           : QByteArray("nothing here\n"));
        paths.append(path);
    }
    return paths;
}

// The reports of the queue read by Threads workers, each as a line; Hook may answer a cancel.
QStringList
ReadQueueOrdered(const QStringList &Paths, int Threads, const TQueuedFileReaderFactory &Readers,
                 const std::function<void(TPrivacyScanStatus, const QString &, bool &)> &Hook = {})
{
    TFileQueue queue;
    for (const QString &p : Paths)
        queue.Add(ItemFor(p));
    QStringList lines;
    ProcessFileQueueOrdered(
        queue, FixtureCriteria(),
        [&](TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item, bool &cancel, int percent,
            const QString &reason) {
            lines.append(Render(s, path, item, percent, reason));
            if (Hook)
                Hook(s, path, cancel);
        },
        Threads, nullptr, {}, {}, Readers);
    return lines;
}

// Reader processes whose readers count what they were told, one count per worker.
struct TCountingReaders {
    std::mutex Mutex;
    std::list<TToldCounts> Counts;
    TQueuedFileReaderFactory Factory()
    {
        return [this]() -> std::unique_ptr<IQueuedFileReader> {
            std::lock_guard lock(Mutex);
            Counts.emplace_back();
            return std::make_unique<TCountingReader>(TSandboxOptions{}, Counts.back());
        };
    }
    // Files asked for while more were told, over every worker.
    int AskedWithMoreTold()
    {
        int n = 0;
        for (const TToldCounts &c : Counts)
            n += int(
                std::count_if(c.ToldWhenAsked.begin(), c.ToldWhenAsked.end(), [](int t) { return t > 1; }));
        return n;
    }
};

TEST_F(ReaderProcessTest, WorkersGiveTheirReadersFilesAheadAndTheReportsStayInQueueOrder)
{
    const QStringList paths = SmallFiles(tmp.path(), 400);
    const QStringList expected = ReadQueue(paths, InProcessFileReaders());
    for (int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        TCountingReaders readers;
        const QStringList got = ReadQueueOrdered(paths, threads, readers.Factory());
        EXPECT_EQ(got.join('\n').toStdString(), expected.join('\n').toStdString());
        // How many depends on how the threads take turns (each worker takes files ahead only
        // while many wait); some always are at the start of a queue this long.
        EXPECT_GT(readers.AskedWithMoreTold(), 10) << "files were taken ahead while many waited";
    }
}

TEST_F(ReaderProcessTest, ACancelInAScanOfSeveralWorkersReportsNothingOfTheFilesTakenAhead)
{
    const QStringList paths = SmallFiles(tmp.path(), 400);
    const QStringList expected = ReadQueue(paths, InProcessFileReaders());
    TCountingReaders readers;
    const QString at = paths[140]; // a file with findings
    bool cancelled = false;
    const QStringList got = ReadQueueOrdered(paths, 4, readers.Factory(),
                                             [&](TPrivacyScanStatus s, const QString &path, bool &cancel) {
                                                 bool answer = cancelled;
                                                 if (s == drFound && path == at && !cancelled)
                                                     cancelled = answer = true;
                                                 cancel = answer;
                                             });
    ASSERT_TRUE(cancelled);
    // Everything up to the cancel as in the scan's own process, then only what the file phase
    // announces of the file after it.
    const qsizetype cut = got.indexOf(
        got.filter(QRegularExpression(QStringLiteral("^2 ") + QRegularExpression::escape(at))).value(0));
    ASSERT_GE(cut, 0);
    EXPECT_EQ(got.mid(0, cut + 1).join('\n').toStdString(),
              expected.mid(0, cut + 1).join('\n').toStdString());
    QStringList after;
    for (const QString &line : got.mid(cut + 1))
        if (!line.contains(at))
            after.append(line);
    EXPECT_EQ(after.join('\n').toStdString(), QStringLiteral("1 %1 35 []").arg(paths[141]).toStdString());
}

} // namespace

namespace {

// A mail whose subject and body are in Charset (with letters beyond ASCII in it), holding a
// card number in its subject and a social security number in its body.
QByteArray MailIn(const char *Charset, const QByteArray &Letters)
{
    QByteArray q;
    for (const char c : Letters)
        q += "=" + QByteArray::number(quint8(c), 16).toUpper();
    return QByteArray("From: a@example.org\r\nTo: b@example.org\r\nSubject: =?") + Charset +
           "?Q?card_4111_1111_1111_1234_" + q +
           "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=" + Charset + "\r\n\r\n" + Letters +
           " number 078-05-1120 here\r\n";
}

struct CharsetCase {
    const char *name;
    const char *charset;
    QByteArray letters;
};

class ReaderCharsetTest : public ReaderProcessTest, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(ReaderCharsetTest, AFileInACharsetTheReaderHasNotLoadedReadsAsInTheScansOwnProcess)
{
    const CharsetCase c = GetParam();
    // The mail between two files, so that it is read with files in flight before and after it.
    const QStringList paths{Make(QStringLiteral("a.txt"), "4111 1111 1111 7777\n"),
                            Make(QStringLiteral("mail.eml"), MailIn(c.charset, c.letters)),
                            Make(QStringLiteral("b.txt"), "078-05-1120\n"),
                            Make(QStringLiteral("again.eml"), MailIn(c.charset, c.letters))};
    const QStringList expected = ReadQueue(paths, InProcessFileReaders());
    const QStringList got = ReadQueue(paths, SandboxedFileReaders());
    EXPECT_EQ(got.join('\n').toStdString(), expected.join('\n').toStdString());
    // Before, the reader was ended by its filter for loading the conversion: one failure.
    EXPECT_TRUE(got.filter(QRegularExpression(QStringLiteral("^5 "))).isEmpty())
        << got.join('\n').toStdString();
    EXPECT_GE(
        got.filter(QRegularExpression(QStringLiteral("^2 ") + QRegularExpression::escape(paths[1]))).size(),
        1)
        << got.join('\n').toStdString();

    const TItem mail = ItemFor(paths[1]);
    EXPECT_EQ(ExtractedInReader(mail).join('\n').toStdString(), ExtractedHere(mail).join('\n').toStdString());
}

TEST_P(ReaderCharsetTest, WhatWasReportedBeforeTheFileIsReadAgainIsNotReportedTwice)
{
    // A mail box whose first messages are in the common character sets: their findings are
    // reported before the reader meets the last one's.
    const CharsetCase c = GetParam();
    QByteArray box;
    for (int i = 0; i < 3; ++i)
        box += "From a@example.org Mon Jan  1 00:00:00 2024\n"
               "From: a@example.org\nSubject: plain\n\ncard 4111 1111 1111 7777\n\n";
    box +=
        "From a@example.org Mon Jan  1 00:00:00 2024\n" + MailIn(c.charset, c.letters).replace("\r\n", "\n");
    const QStringList paths{Make(QStringLiteral("box.mbox"), box),
                            Make(QStringLiteral("after.txt"), "078-05-1120\n")};
    const QStringList expected = ReadQueue(paths, InProcessFileReaders());
    ASSERT_GE(expected.filter(QStringLiteral(" item{")).size(), 4) << expected.join('\n').toStdString();
    EXPECT_EQ(ReadQueue(paths, SandboxedFileReaders()).join('\n').toStdString(),
              expected.join('\n').toStdString());
    const TItem item = ItemFor(paths[0]);
    EXPECT_EQ(ExtractedInReader(item).join('\n').toStdString(), ExtractedHere(item).join('\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, ReaderCharsetTest,
    ::testing::Values(
        // A rare single-byte character set (Armenian) and a Chinese one, neither of the common ones
        // a reader loads before it locks itself in.
        CharsetCase{"armenian", "ARMSCII-8", QByteArray("\xb2\xb3\xb4")},
        CharsetCase{"taiwanese", "EUC-TW", QByteArray("\xc4\xa1\xc4\xa2")},
        // A name no character set has: refused in the reader as in the scan's own process.
        CharsetCase{"unknown", "X-NO-SUCH-SET", QByteArray("\xe9")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Reads in this process and takes every file it is told of; keeps the names told and read.
class TRecordingReader final : public IQueuedFileReader {
public:
    TRecordingReader(QStringList &Told, QStringList &Read) : m_told(Told), m_read(Read) {}
    void ReadFile(const TItem &Item, const TSearchItems &SearchItems,
                  const TPrivacyScanCallback &Record) override
    {
        m_read.append(QFileInfo(Item.Path).fileName());
        m_inner->ReadFile(Item, SearchItems, Record);
    }
    bool Ahead(const TItem &Item, const TSearchItems &) override
    {
        m_told.append(QFileInfo(Item.Path).fileName());
        return true;
    }

private:
    QStringList &m_told;
    QStringList &m_read;
    const std::unique_ptr<IQueuedFileReader> m_inner = MakeInProcessFileReader();
};

TEST_F(ReaderProcessTest, TheIndexTellsItsReaderOnlyOfTheFilesItWillRead)
{
    QStringList paths;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        paths.append(Make(QLatin1String(name), "4111 1111 1111 1234\n"));
    const QString index = tmp.path() + QStringLiteral("/index.sqlite");
    const auto scan = [&](QStringList &told, QStringList &read) {
        // A scan start well after the files were written, so that their times may be trusted.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const auto session = std::make_shared<TScanIndexSession>(index, TScanIndexUse::Replay,
                                                                 qint64(now.tv_sec + 60) * 1'000'000'000);
        const TQueuedFileReaderFactory readers = session->Readers(
            [&]() -> std::unique_ptr<IQueuedFileReader> {
                return std::make_unique<TRecordingReader>(told, read);
            },
            FixtureCriteria(), false);
        TFileQueue queue;
        for (const QString &p : paths) {
            TItem item = ItemFor(p);
            struct stat st {};
            EXPECT_EQ(::stat(p.toLocal8Bit().constData(), &st), 0);
            item.Stamp = FileStampOf(st);
            queue.Add(item);
        }
        QStringList lines;
        ProcessFileQueue(
            queue, FixtureCriteria(),
            [&](TPrivacyScanStatus st, const QString &path, const IPrivacyItemPtr &item, bool &, int percent,
                const QString &reason) { lines.append(Render(st, path, item, percent, reason)); },
            nullptr, {}, readers);
        session->Finish({TScanRoot{tmp.path(), true}}, true);
        return lines;
    };
    QStringList told;
    QStringList read;
    const QStringList first = scan(told, read);
    EXPECT_EQ(told, QStringList({"a.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_EQ(read, told);

    // Two files change; the other two are replayed, and their reader never hears of them.
    qvtest::WriteFile(paths[1], "4111 1111 1111 7777\n");
    qvtest::WriteFile(paths[3], "078-05-1120\n");
    told.clear();
    read.clear();
    const QStringList second = scan(told, read);
    EXPECT_EQ(told, QStringList({"b.txt", "d.txt"}));
    EXPECT_EQ(read, told);
    const QStringList fresh = ReadQueue(paths, InProcessFileReaders());
    EXPECT_EQ(second.join('\n').toStdString(), fresh.join('\n').toStdString());
}

} // namespace
