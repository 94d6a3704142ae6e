// Reading queued files in reader processes: the reports are those of a read in the scan's own
// process; a reader that crashes, runs away, runs out of memory, breaks out of its filter or
// lies about its file costs that file alone, with one failed report, and the next file is read.

#include "TestSupport.h"

#include "core/Formats/FormatHandlers.h"
#include "core/Formats/TextHandler.h"
#include "core/Privacy/FileWalker.h"
#include "core/Privacy/QueuedFileReader.h"
#include "core/Privacy/SandboxedFileReader.h"
#include "core/Scan/ScanBudget.h"
#include "platform/ProcessSandbox.h"

#include <QDirIterator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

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
