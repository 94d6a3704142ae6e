// scan [--criterion TYPE:TEXT]... [--full] [--json] [--max-file-size BYTES] [--no-index] [--no-ocr] [--no-progress]
//      [--passing] [--threads N] [--time-limit SECONDS] [PATH...]

#include "Cli.h"

#include "core/Formats/PictureHandler.h"
#include "core/Scan/IdLayouts.h"
#include "core/Scan/IdValidity.h"
#include "core/Scan/MemberNames.h"
#include "core/Privacy/CriteriaFile.h"
#include "core/Privacy/FileWalker.h"
#include "core/Index/ScanIndex.h"
#include "core/Privacy/IndexedFileReader.h"
#include "core/Shell/FileTimeLimit.h"
#include "core/Shell/ScanNotification.h"
#include "core/Shell/ScanSchedule.h"
#include "platform/DetachedLaunch.h"
#include "core/Shell/Settings.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/ScanThread.h"
#ifdef QV_BENCH_READ_IN_PROCESS
#include "core/Privacy/SandboxedFileReader.h"
#endif
#include "platform/FileNames.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::cli {

namespace {

// Set by the first Ctrl-C: within a tenth of a second the scan is asked to stop (its readers see
// the request in their long loops, so the file in progress ends too, reported neither as failed
// nor as read). A second Ctrl-C sets g_abort: the program ends within a tenth of a second
// without waiting for the scan, after the lines written so far and its summary (never half a
// line); the handler is then back to the default, so a third one ends the program at once.
std::atomic<bool> g_interrupted{false};
// Polled by the 100 ms timer in ScanRun::Exec and at the start of each report; the program ends at
// whichever comes first.
std::atomic<bool> g_abort{false};
// A signal handler may only touch atomics that take no lock: a lock held by the interrupted thread
// would never be released.
static_assert(std::atomic<bool>::is_always_lock_free);

// exchange returns the old value: the first signal finds false and only sets the flag, the second
// finds true and asks for the abort. Nothing is printed here, as a handler may not use the
// streams.
extern "C" void OnInterrupt(int)
{
    if (g_interrupted.exchange(true)) {
        g_abort.store(true);
        signal(SIGINT, SIG_DFL);
    }
}

void CatchInterrupt()
{
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART a blocking system call that the signal interrupts may return early with
    // EINTR.
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
}

void ReleaseInterrupt()
{
    signal(SIGINT, SIG_DFL);
}

QString JsonString(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        switch (c) {
        case u'"':
            out += QLatin1String("\\\"");
            continue;
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        // A high half followed by its low half is copied whole and the index moved past both, so
        // the low half is not met alone and escaped. The bound check sends a high half at the very
        // end of s to the escape.
        const bool paired = QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate();
        if (paired) {
            out += s[i];
            out += s[++i];
        } else if (c < 0x20 || QChar::isSurrogate(c) || c == 0x2028 || c == 0x2029) {
            // Control characters and halves of a pair that lost its other half are escaped, so
            // the line stays valid UTF-8 and valid JSON.
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        } else {
            out += s[i];
        }
    }
    out += QLatin1Char('"');
    return out;
}

struct ScanRequest {
    bool json = false;
    bool progress = true;
    bool passing = false; // leave out the findings whose number fails its kind's rule
    bool full = false;    // read every file, and refresh the scan index with them
    bool noIndex = false; // read every file, and leave the scan index as it is
    bool scheduled = false; // the timer's scan: compared with the last scheduled one
    std::optional<int> threads;
    std::optional<qint64> maxFileSize;
    std::optional<bool> ocr; // --no-ocr: pictures are not read
    std::optional<qint64> timeLimitMs; // per file on disk
    std::optional<TSearchItems> criteria;
    QStringList paths;
    QStringList unreadPictures; // named as PATHs while text recognition is off
};

class ScanRun {
public:
    // Progress needs a terminal on stderr as well as the request for it, so a redirected stderr
    // gets no redraw codes.
    explicit ScanRun(const ScanRequest &req) : m_req(req), m_progress(req.progress && ::isatty(STDERR_FILENO))
    {
    }

    int Exec()
    {
        TPrivacyScanOptions options;
        options.SearchItems = m_req.criteria;
        options.Threads = m_req.threads;
        options.MaxFileSize = m_req.maxFileSize;
        options.Ocr = m_req.ocr;
        // Without --time-limit, the setting the desktop program's settings window sets.
        options.FileTimeLimitMs = m_req.timeLimitMs ? *m_req.timeLimitMs : ReadFileTimeLimitSeconds() * 1000;
        const auto index = m_req.noIndex ? nullptr
                                         : std::make_shared<TScanIndexSession>(
                                               ScanIndexPath(), m_req.full ? TScanIndexUse::Refresh : TScanIndexUse::Replay);
        options.Index = index;
#ifdef QV_BENCH_READ_IN_PROCESS
        // The benchmark build reads in this process, so that what the scan itself costs is seen
        // apart from the reader processes' round trips. Never installed.
        options.Readers = InProcessFileReaders();
#endif
        if (!m_req.paths.isEmpty()) {
            QList<TScanRoot> roots;
            for (const QString &p : m_req.paths)
                roots.append({p, true});
            options.Roots = roots;
        }
        QEventLoop loop;
        m_loop = &loop;
        QTimer flusher;
        QObject::connect(&flusher, &QTimer::timeout, [this] {
            if (g_abort.load())
                Abort();
            if (g_interrupted.load() && !m_cancelRequested) {
                m_cancelRequested = true;
                RequestScanCancel();
            }
            Out().flush();
        });
        flusher.start(100);
        CatchInterrupt();
        // A picture named on the command line is not read with recognition off: it says why, as
        // every file the scan passes over does.
        for (const QString &picture : m_req.unreadPictures) {
            bool cancel = false;
            Report(drSkipped, picture, nullptr, cancel, 0,
                   QStringLiteral("Pictures are not read while text recognition (OCR) is off"));
        }
        StartPrivacyScan([this](TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item,
                                bool &cancel, int pct,
                                const QString &reason) { Report(s, path, item, cancel, pct, reason); },
                         options);
        if (!m_ended)
            loop.exec();
        m_loop = nullptr;
        WaitForScanThreadEnd();
        ReleaseInterrupt();
        ClearProgress();
        if (const QString note = index ? index->Note() : QString(); !note.isEmpty())
            Err() << "quorvane-cli: warning: " << EscapeForTerminal(note) << "\n";
        Summary();
        Out().flush();
        if (m_error)
            return kExitError;
        if (g_interrupted.load())
            return kExitInterrupted;
        if (m_req.scheduled)
            RecordScheduledScan();
        return m_findings > 0 ? kExitFound : kExitNothing;
    }

private:
    // Ends the program now, on the thread that writes every line: whole lines and the summary.
    [[noreturn]] void Abort()
    {
        ClearProgress();
        Summary();
        // _Exit runs no destructors and flushes no stream, so what is still buffered must be
        // written by hand first.
        Out().flush();
        Err().flush();
        std::_Exit(kExitInterrupted);
    }

public:

private:
    void Report(TPrivacyScanStatus s, const QString &path, const IPrivacyItemPtr &item, bool &cancel, int pct,
                const QString &reason)
    {
        if (g_abort.load())
            Abort();
        cancel = g_interrupted.load();
        switch (s) {
        case drScanning:
            if (pct > 0 || m_lastPercent < 0)
                m_lastPercent = pct;
            Progress(path);
            break;
        case drFound:
            if (item)
                Found(*item);
            break;
        case drFailed:
            ++m_failed;
            // A member name that climbs out of its archive is marked here too.
            if (m_req.json) {
                Out() << "{\"event\":\"failed\",\"location\":" << JsonString(path)
                      << (LocationHasUnsafeMemberName(path) ? ",\"unsafe_name\":true" : "")
                      << ",\"reason\":" << JsonString(reason) << "}\n";
            } else {
                ClearProgress();
                Err() << "quorvane-cli: could not scan: " << EscapeForTerminal(path);
                if (LocationHasUnsafeMemberName(path))
                    Err() << "  [unsafe member name]";
                if (!reason.isEmpty())
                    Err() << ": " << EscapeForTerminal(reason);
                Err() << "\n";
                Err().flush();
            }
            break;
        case drSkipped:
            ++m_skipped;
            if (m_req.json) {
                Out() << "{\"event\":\"skipped\",\"location\":" << JsonString(path)
                      << ",\"reason\":" << JsonString(reason) << "}\n";
            } else {
                ClearProgress();
                Err() << "quorvane-cli: skipped: " << EscapeForTerminal(path);
                if (!reason.isEmpty())
                    Err() << ": " << EscapeForTerminal(reason);
                Err() << "\n";
                Err().flush();
            }
            break;
        case drScanError:
            m_error = true;
            ClearProgress();
            Err() << "quorvane-cli: the scan failed: " << EscapeForTerminal(reason) << "\n";
            Err().flush();
            break;
        case drFinished:
        case drCancelled:
            m_ended = true;
            if (m_loop)
                m_loop->quit();
            break;
        default:
            break;
        }
    }

    // The end of a whole scheduled scan: which files hold a number that the last one did not
    // report, and when it ran.
    void RecordScheduledScan()
    {
        const QString path = ScheduledScanFilesPath();
        const QSet<QByteArray> before = ReadScheduledScanFiles(path);
        const bool first = !QFileInfo::exists(path);
        qsizetype fresh = 0;
        for (const QByteArray &file : std::as_const(m_foundFiles))
            fresh += before.contains(file) ? 0 : 1;
        QString why;
        if (!WriteScheduledScanFiles(path, m_foundFiles, why))
            Err() << "quorvane-cli: warning: the files found could not be kept for the next scheduled scan ("
                  << EscapeForTerminal(why) << ")\n";
        if (!RegWriteDateTime(HKEY_CURRENT_USER, SettingsKeyPath(), QString::fromLatin1(kLastScheduledScanValue),
                              DateTime::Now()))
            Err() << "quorvane-cli: warning: " << EscapeForTerminal(SettingsWriteError()) << "\n";
        if (first || fresh == 0)
            return;
        Out() << fresh << (fresh == 1 ? " file holds" : " files hold")
              << " a number that the last scheduled scan did not report\n";
        Out().flush();
        // The desktop says so too; its action opens the desktop program on the results. The
        // notification stays answerable for ten minutes.
        const TNotificationResult shown = NotifyNewFindings(fresh, 10 * 60 * 1000);
        if (shown.End == TNotificationEnd::NotShown)
            Err() << "quorvane-cli: warning: the desktop notification could not be shown ("
                  << EscapeForTerminal(shown.Why) << ")\n";
        else if (shown.End == TNotificationEnd::Clicked)
            OpenDesktopProgram();
    }

    // The desktop program beside this one, else the one on PATH, started on its own on the
    // results of the saved scan (which replays this scan's files from the index at once).
    static void OpenDesktopProgram()
    {
        QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane");
        if (!QFileInfo(program).isExecutable())
            program = QStandardPaths::findExecutable(QStringLiteral("quorvane"));
        const int done = program.isEmpty() ? -1 : LaunchDetachedWatched(program, {QStringLiteral("--results")});
        if (done < 0)
            Err() << "quorvane-cli: warning: the desktop program could not be started\n";
        else
            ::close(done);
    }

    void Found(const IPrivacyItem &item)
    {
        if (m_req.passing && item.Check() == fcFail)
            return;
        if (m_req.scheduled)
            m_foundFiles.insert(EncodeFileName(item.LocationReal()));
        ++m_findings;
        const QString location = item.Location();
        // A member name that climbs out of its archive is shown as it stands, but marked.
        const bool unsafeName = IsUnsafeMemberName(item.ArchiveName());
        if (m_req.json) {
            Out() << "{\"event\":\"found\",\"type\":" << JsonString(TypeName(item.ItemType()))
                  << ",\"type_id\":" << int(item.ItemType()) << ",\"value\":" << JsonString(item.Value())
                  << ",\"location\":" << JsonString(location) << ",\"real_location\":" << JsonString(item.LocationReal())
                  << ",\"archive_name\":" << JsonString(item.ArchiveName())
                  << (unsafeName ? ",\"unsafe_name\":true" : "");
            Out() << ",\"check\":\"" << CheckName(item.Check()) << "\"";
            if (item.Ocr())
                Out() << ",\"ocr\":true";
            Out() << "}\n";
            return;
        }
        // One row per type, location and value, as the results list shows them. A row passes
        // when any of its numbers passes; a row whose numbers all fail their kind's rule waits
        // until one that does not fail joins it, or until the end, where it is listed marked.
        const QString key = ResultRowKey(item);
        if (m_rows.contains(key))
            return;
        if (item.Check() == fcFail) {
            if (!m_failingRows.contains(key)) {
                m_failingRows.insert(key);
                m_failingOrder.append({key, RowLine(item), item.ItemType()});
            }
            return;
        }
        m_rows.insert(key);
        m_failingRows.remove(key);
        ClearProgress();
        Out() << RowLine(item) << "\n";
    }

    static QString RowLine(const IPrivacyItem &item)
    {
        // A member name that climbs out of its archive is shown as it stands, but marked.
        return TypeShortLabel(item.ItemType()) + QStringLiteral("  ") + EscapeForTerminal(item.Value()) +
               QStringLiteral("  ") + EscapeForTerminal(item.Location()) +
               (IsUnsafeMemberName(item.ArchiveName()) ? QStringLiteral("  [unsafe member name]") : QString()) +
               (item.Ocr() ? QStringLiteral("  [read by OCR]") : QString());
    }

    // The rows whose numbers all failed, after the others, each with the reason.
    void FailingRows()
    {
        for (const FailingRow &row : std::as_const(m_failingOrder)) {
            if (!m_failingRows.contains(row.key))
                continue;
            m_rows.insert(row.key);
            Out() << row.line << "  (" << CheckFailReason(row.type) << ")\n";
        }
        m_failingOrder.clear();
        m_failingRows.clear();
    }

    void Progress(const QString &path)
    {
        // A terminal is redrawn at most twenty times a second.
        if (!m_progress || (m_sinceProgress.isValid() && m_sinceProgress.elapsed() < 50))
            return;
        // The timer is not valid before this first runs, so the first line is drawn at once.
        m_sinceProgress.start();
        QString line = QStringLiteral("[%1%] %2").arg(qMax(m_lastPercent, 0), 3).arg(EscapeForTerminal(path));
        constexpr int width = 78;
        // A long line keeps its first 20 characters and its last 55, joined by three dots: 20 + 3
        // + 55 = 78. The percentage and the file name stay in view. On a terminal narrower than
        // that the line would wrap, and the erase code clears only one row.
        if (line.size() > width)
            line = line.left(20) + QStringLiteral("...") + line.right(width - 23);
        Err() << "\r\033[K" << line;
        Err().flush();
        m_progressShown = true;
    }

    void ClearProgress()
    {
        // Without a line on show nothing is sent, so a stderr that is not a terminal does not get
        // the erase code.
        if (!m_progressShown)
            return;
        Err() << "\r\033[K";
        Err().flush();
        m_progressShown = false;
    }

    void Summary()
    {
        const int files = LastScanFileCount();
        if (m_req.json) {
            Out() << "{\"event\":\"finished\",\"files\":" << files << ",\"findings\":" << m_findings
                  << ",\"failed\":" << m_failed << ",\"skipped\":" << m_skipped
                  << (g_interrupted.load() ? ",\"cancelled\":true" : "") << "}\n";
            return;
        }
        FailingRows();
        Out() << files << (files == 1 ? " file" : " files") << " scanned, " << m_rows.size()
              << (m_rows.size() == 1 ? " row" : " rows") << " (" << m_findings
              << (m_findings == 1 ? " finding" : " findings") << "), " << m_failed << " failed";
        if (m_skipped > 0)
            Out() << ", " << m_skipped << " skipped";
        if (g_interrupted.load())
            Out() << ", interrupted";
        if (m_error)
            Out() << ", the scan itself failed";
        Out() << "\n";
    }

    const ScanRequest &m_req;
    const bool m_progress;
    QEventLoop *m_loop = nullptr;
    bool m_ended = false;
    bool m_cancelRequested = false;
    bool m_error = false;
    bool m_progressShown = false;
    int m_lastPercent = -1;
    int m_findings = 0;
    QSet<QByteArray> m_foundFiles; // --scheduled: the files on disk that held a finding
    int m_failed = 0;
    int m_skipped = 0;
    QSet<QString> m_rows;
    struct FailingRow {
        QString key;
        QString line;
        TPrivacySearchItemType type;
    };
    QSet<QString> m_failingRows;      // rows seen so far only with numbers that fail
    QList<FailingRow> m_failingOrder; // in the order they were first seen
    QElapsedTimer m_sinceProgress;
};

// Parses one --criterion value, TYPE:TEXT, by the ID editor's rules. On failure returns
// nothing and prints the usage error (code set to the exit code).
std::optional<TPrivacySearchItem> ParseCriterionOption(const QString &value, int &code)
{
    // The first colon splits, so the text may hold more of them: "TYPE:AB:CD" gives the text
    // "AB:CD".
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        code = UsageError(QStringLiteral("--criterion needs TYPE:TEXT, got '%1'").arg(value));
        return std::nullopt;
    }
    const auto type = ParseTypeName(QStringView(value).left(colon));
    if (!type) {
        code = UsageError(QStringLiteral("unknown ID type '%1'").arg(value.left(colon)));
        return std::nullopt;
    }
    QString message;
    const auto text = AcceptCriterionText(*type, value.mid(colon + 1), message);
    if (!text) {
        code = UsageError(message);
        return std::nullopt;
    }
    TPrivacySearchItem item;
    item.ItemType = *type;
    item.setText(*text);
    return item;
}

} // namespace

int RunScan(const QStringList &args)
{
    ScanRequest req;
    TSearchItems criteria;
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options &&
                   (a == QLatin1String("--criterion") || a.startsWith(QLatin1String("--criterion=")))) {
            QString value;
            if (a == QLatin1String("--criterion")) {
                if (i + 1 >= args.size())
                    return UsageError(QStringLiteral("--criterion needs TYPE:TEXT"));
                value = args[++i];
            } else {
                value = a.mid(12);
            }
            int code = kExitError;
            const auto item = ParseCriterionOption(value, code);
            if (!item)
                return code;
            criteria.append(*item);
        } else if (options && a == QLatin1String("--json")) {
            req.json = true;
        } else if (options && a == QLatin1String("--full")) {
            req.full = true;
        } else if (options && a == QLatin1String("--no-index")) {
            req.noIndex = true;
        } else if (options && a == QLatin1String("--scheduled")) {
            req.scheduled = true;
            req.progress = false;
        } else if (options && a == QLatin1String("--no-ocr")) {
            req.ocr = false;
        } else if (options && a == QLatin1String("--no-progress")) {
            req.progress = false;
        } else if (options && a == QLatin1String("--passing")) {
            req.passing = true;
        } else if (options && (a == QLatin1String("--threads") || a.startsWith(QLatin1String("--threads=")))) {
            QString value;
            if (a == QLatin1String("--threads")) {
                if (i + 1 >= args.size())
                    return UsageError(QStringLiteral("--threads needs a number"));
                value = args[++i];
            } else {
                value = a.mid(10);
            }
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < 1 || n > 256)
                return UsageError(QStringLiteral("--threads needs a number from 1 to 256, got '%1'").arg(value));
            req.threads = n;
        } else if (options && (a == QLatin1String("--max-file-size") ||
                               a.startsWith(QLatin1String("--max-file-size=")))) {
            QString value;
            if (a == QLatin1String("--max-file-size")) {
                if (i + 1 >= args.size())
                    return UsageError(QStringLiteral("--max-file-size needs a number of bytes"));
                value = args[++i];
            } else {
                value = a.mid(16);
            }
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0 || value.startsWith(QLatin1Char('+')))
                return UsageError(
                    QStringLiteral("--max-file-size needs a number of bytes (0 for no limit), got '%1'")
                        .arg(value));
            req.maxFileSize = n;
        } else if (options &&
                   (a == QLatin1String("--time-limit") || a.startsWith(QLatin1String("--time-limit=")))) {
            QString value;
            if (a == QLatin1String("--time-limit")) {
                if (i + 1 >= args.size())
                    return UsageError(QStringLiteral("--time-limit needs a number of seconds"));
                value = args[++i];
            } else {
                value = a.mid(13);
            }
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 0 || seconds > 86400)
                return UsageError(
                    QStringLiteral("--time-limit needs a number of seconds from 0 (none) to 86400, got '%1'").arg(value));
            req.timeLimitMs = qint64(seconds) * 1000;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return UsageError(QStringLiteral("unknown scan option '%1'").arg(a));
        } else {
            req.paths.append(a);
        }
    }
    for (const QString &p : std::as_const(req.paths)) {
        struct stat link {}, st {};
        const QByteArray bytes = EncodeFileName(p);
        if (::lstat(bytes.constData(), &link) != 0)
            return UsageError(QStringLiteral("no such file or folder: %1").arg(EscapeForTerminal(p)));
        const bool exists = ::stat(bytes.constData(), &st) == 0;
        // A file named on the command line that the scan will pass over says why.
        if (exists && S_ISDIR(st.st_mode))
            continue;
        QString ext;
        const IExtensionHandlerPtr handler = HandlerForFile(p, &ext);
        // (A file that is not regular, or over the size limit, is reported by the scan itself.)
        if (!exists)
            Err() << "quorvane-cli: not a regular file, skipped: " << EscapeForTerminal(p) << "\n";
        else if (S_ISREG(st.st_mode) && !handler)
            Err() << "quorvane-cli: no handler reads files like this, skipped: " << EscapeForTerminal(p)
                  << "\n";
        else if (S_ISREG(st.st_mode) && std::dynamic_pointer_cast<TPictureHandler>(handler) &&
                 !req.ocr.value_or(OcrSetting()))
            req.unreadPictures.append(p);
    }
    if (req.noIndex && (req.full || req.scheduled))
        return UsageError(QStringLiteral("--no-index leaves the scan index alone: it goes with neither --full nor "
                                         "--scheduled"));
    if (req.scheduled && (!criteria.isEmpty() || !req.paths.isEmpty()))
        return UsageError(QStringLiteral("--scheduled scans with the saved criteria over the default folders: it "
                                         "takes no --criterion and no PATH"));
    if (!criteria.isEmpty()) {
        req.criteria = criteria;
    } else {
        if (!CriteriaLoadError().isEmpty()) {
            Err() << "quorvane-cli: " << CriteriaLoadError() << "\n";
            return kExitError;
        }
        const TSearchItems saved = BuildSearchItems();
        if (saved.isEmpty())
            return UsageError(QStringLiteral("no enabled criteria: add one with 'criteria add TYPE TEXT' or "
                                             "give --criterion TYPE:TEXT"));
        req.criteria = saved;
    }
    if (const QString problem = IgnoreListProblem(); !problem.isEmpty())
        Err() << "quorvane-cli: warning: " << EscapeForTerminal(problem) << "\n";
    ScanRun run(req);
    return run.Exec();
}

// Not in the usage text: every distinct literal form the matcher searches for the criteria (one
// per line, UTF-8), for comparing the scan with a plain text search (bench/compare_rg.sh).
int RunSearchForms(const QStringList &args)
{
    QStringList forms;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Only the two-argument spelling is taken here, not "--criterion=TYPE:TEXT".
        if (args[i] != QLatin1String("--criterion") || i + 1 >= args.size())
            return UsageError(QStringLiteral("search-forms takes --criterion TYPE:TEXT ..."));
        int code = kExitError;
        const auto item = ParseCriterionOption(args[++i], code);
        if (!item)
            return code;
        // A form shared by two patterns or two criteria is listed once, at the place where it
        // first turned up.
        for (const QString &pattern : PatternsForType(item->ItemType))
            for (const QString &form : MakeCriterionVariants(pattern, item->text(), item->ItemType))
                if (!forms.contains(form))
                    forms.append(form);
    }
    for (const QString &form : std::as_const(forms))
        Out() << form << "\n";
    return kExitFound;
}

} // namespace qv::cli
