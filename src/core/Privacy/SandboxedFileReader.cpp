#include "core/Privacy/SandboxedFileReader.h"

#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/ReaderProtocol.h"
#include "core/Privacy/ReaderWorker.h"
#include "core/Scan/ScanReportRecords.h"
#include "platform/FileNames.h"
#include "platform/FramedSocket.h"
#include "platform/SafeOpen.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {

namespace {

using TClock = std::chrono::steady_clock;

// The descriptor number the reader finds its socket at.
constexpr int kReaderSocket = 3;
// How long a reader may take to start and lock itself in (loading the text recogniser included).
constexpr int kStartMilliseconds = 60000;
// Address space a reader may map beyond the file's memory bound and the largest part it holds
// whole: what the libraries allocate without charging the budget (a decoded page, Tesseract's
// working memory, the inflaters' windows).
constexpr qint64 kAddressSpaceMargin = qint64(512) << 20;
// How long a reader whose socket is closed may take to end before it is killed.
constexpr int kEndMilliseconds = 2000;

// The environment of a reader: nothing that leads to the user's files or data folder; the
// language of the system's messages (so a reader's reasons read as the scan's own), the time
// zone (so dates read the same), the ANSI code page the user set for text without a byte-order
// mark, where the
// text recognition data lies, the sanitizers' options of a test build, and the recogniser kept
// to the reader's own thread.
std::vector<std::string> ReaderEnvironment()
{
    std::vector<std::string> env;
    for (const char *name :
         {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "TZ", "QUORVANE_ACP", "TESSDATA_PREFIX",
          "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    // Without TZ the C library looks at /etc/localtime again at every conversion of a date; named,
    // it reads the same zone once, before the reader locks itself in.
    if (!std::getenv("TZ"))
        env.emplace_back("TZ=:/etc/localtime");
    env.emplace_back("OMP_THREAD_LIMIT=1");
    return env;
}

QString SecondsText(qint64 Milliseconds)
{
    return QString::number((Milliseconds + 999) / 1000);
}

// Opens the queued file for a reader (the very file the walk saw) and describes it; Descriptor
// is -1 when it cannot be opened, and the request then says why.
TFileRequest OpenForReader(const TItem &Item, const TScanLimits &Limits, int &Descriptor)
{
    TFileRequest request;
    request.Extension = Item.Extension;
    request.Path = Item.Path;
    request.Limits = Limits;
    {
        const TExpectedFile expected(Item.Path, Item.Device, Item.Inode);
        Descriptor = OpenRegularFileDescriptor(Item.Path, &request.OpenError);
    }
    request.HasDescriptor = Descriptor >= 0;
    return request;
}

} // namespace

QString DefaultReaderProgram()
{
    // The running program's own folder, whatever the name it was started by (asked of the system
    // rather than of Qt, which keeps what it learns for good when asked on another thread): the
    // reader stands beside it in a build, in ../libexec/quorvane where it is installed.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString beside = folder + QStringLiteral("/quorvane-reader");
    const QString installed = folder + QStringLiteral("/../libexec/quorvane/quorvane-reader");
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : QDir::cleanPath(installed);
}

// One reader process and its end of the socket.
class TReaderProcess {
public:
    TReaderProcess(const QString &Program, const TReaderSetup &Setup)
        : SearchItems(Setup.SearchItems), Ocr(Setup.Ocr), Receiver(kMaxReaderFrameBytes, false)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            Fail(QStringLiteral("no socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        Socket = pair[0];
        const QByteArray program = EncodeFileName(Program);
        const QByteArray socketArg = QByteArray::number(kReaderSocket);
        std::vector<std::string> env = ReaderEnvironment();
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(socketArg.constData()),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], kReaderSocket);
        const int rc = ::posix_spawn(&Pid, program.constData(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (rc != 0) {
            Pid = 0;
            Fail(QStringLiteral("%1 cannot be started: %2")
                     .arg(Program, QString::fromLocal8Bit(std::strerror(rc))));
        }
        ::fcntl(Socket, F_SETFL, ::fcntl(Socket, F_GETFL) | O_NONBLOCK);
        if (!SendFrame(Socket, EncodeSetup(Setup), -1, kStartMilliseconds))
            Fail(QStringLiteral("%1 did not take its setup").arg(Program));
        QByteArray frame;
        const TFrameReceiver::TState state = Next(frame, kStartMilliseconds);
        if (state != TFrameReceiver::Received || frame != QByteArray(1, char(rmReady))) {
            const QString why =
                state == TFrameReceiver::Closed ? EndReason(Reap(), 0) : QStringLiteral("no answer");
            Fail(QStringLiteral("%1 did not lock itself in (%2)").arg(Program, why));
        }
    }

    ~TReaderProcess()
    {
        if (Socket >= 0)
            ::close(Socket);
        if (Pid > 0)
            Reap();
    }

    TReaderProcess(const TReaderProcess &) = delete;
    TReaderProcess &operator=(const TReaderProcess &) = delete;

    // The next frame, waiting at most TimeoutMs: Received, NothingYet when the time ran out,
    // else why there is none (TFrameReceiver::Receive).
    TFrameReceiver::TState Next(QByteArray &Frame, int TimeoutMs)
    {
        const TClock::time_point end = TClock::now() + std::chrono::milliseconds(TimeoutMs);
        for (;;) {
            if (Receiver.NextFrame(Frame))
                return TFrameReceiver::Received;
            // Waits first: the answer is seldom there before it is asked for.
            const qint64 left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count();
            pollfd p{Socket, POLLIN, 0};
            if (::poll(&p, 1, int(qMax<qint64>(0, left))) == 0)
                return TFrameReceiver::NothingYet;
            const TFrameReceiver::TState state = Receiver.Receive(Socket);
            if (state != TFrameReceiver::Received && state != TFrameReceiver::NothingYet)
                return state;
        }
    }

    // Ends the process at once and waits for it.
    int Kill()
    {
        if (Pid > 0)
            ::kill(Pid, SIGKILL);
        return Reap();
    }

    // Waits for the process to end (killing it when it takes longer than a moment); its wait
    // status.
    int Reap()
    {
        if (Pid <= 0)
            return m_status;
        const TClock::time_point end = TClock::now() + std::chrono::milliseconds(kEndMilliseconds);
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(Pid, &status, WNOHANG);
            if (done == Pid || (done < 0 && errno != EINTR)) {
                m_status = done == Pid ? status : 0;
                break;
            }
            if (TClock::now() >= end) {
                ::kill(Pid, SIGKILL);
                while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
                }
                m_status = status;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Pid = 0;
        return m_status;
    }

    // Why a process that ended with Status stopped reading its file.
    static QString EndReason(int Status, qint64 LimitMs)
    {
        if (WIFSIGNALED(Status)) {
            if (WTERMSIG(Status) == SIGXCPU)
                return QStringLiteral("The reader took longer than %1 s").arg(SecondsText(LimitMs));
            return QStringLiteral("The reader stopped (signal %1)").arg(WTERMSIG(Status));
        }
        if (WIFEXITED(Status) && WEXITSTATUS(Status) == kReaderOutOfMemoryExit)
            return QStringLiteral("The reader exceeded its memory limit");
        return QStringLiteral("The reader stopped (exit status %1)")
            .arg(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1);
    }

    pid_t Pid = 0;
    int Socket = -1;
    const TSearchItems SearchItems;
    const bool Ocr;
    TFrameReceiver Receiver;

private:
    [[noreturn]] void Fail(const QString &Why)
    {
        if (Socket >= 0)
            ::close(Socket);
        Socket = -1;
        if (Pid > 0)
            Kill();
        throw std::runtime_error(QStringLiteral("The reader program %1").arg(Why).toStdString());
    }

    int m_status = 0;
};

namespace {

// Adds the character set a reader asked for to those its successor loads, or, when a reader that
// loaded it asks again or the bound is reached, gives the file's failure.
std::optional<QString> AddAskedCharset(QList<QByteArray> &Charsets, const QByteArray &Name)
{
    // A reader that loaded it does not ask again; one that does is not believed.
    if (Charsets.contains(Name) || Charsets.size() >= kMaxExtraCharsets)
        return QStringLiteral("The reader cannot convert text from %1").arg(QString::fromLatin1(Name));
    Charsets.append(Name);
    return std::nullopt;
}


// Whether reading the file may come to a picture whose text is recognised. The text formats'
// handlers (plain text, HTML, XML, RTF) hand nothing on and read no picture; every other handler
// may (pictures, and whatever holds files or pages: archives, mails, documents). A process
// loads the text recogniser (a tenth of a second and more) only once its thread meets such a
// file.
bool MayHoldPictures(const TItem &Item)
{
    const IExtensionHandler *handler = Item.Handler.get();
    return !dynamic_cast<const TPlainTextHandler *>(handler) &&
           !dynamic_cast<const THtmlHandler *>(handler) && !dynamic_cast<const TXmlHandler *>(handler) &&
           !dynamic_cast<const TRtfHandler *>(handler);
}

bool SameCriteria(const TSearchItems &a, const TSearchItems &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].ItemType != b[i].ItemType || a[i].Enabled != b[i].Enabled || a[i].Text != b[i].Text)
            return false;
    return true;
}

// Whether a report a reader sent can be about the file it was given: only the reports a
// handler makes, at the file or inside it, a finding with its item and nothing else with one.
bool BelongsToFile(const TScanReport &Report, const QString &Path)
{
    switch (Report.Status) {
    case drScanning:
    case drFound:
    case drFailed:
    case drSkipped:
    case drLog:
        break;
    default:
        return false;
    }
    if (Report.Path != Path && !Report.Path.startsWith(Path + QLatin1Char('/')))
        return false;
    if ((Report.Status == drFound) != bool(Report.Item))
        return false;
    return !Report.Item || Report.Item->LocationReal() == Path;
}

bool SameFile(const TItem &a, const TItem &b)
{
    return a.Path == b.Path && a.Device == b.Device && a.Inode == b.Inode;
}

} // namespace

TSandboxedFileReader::TSandboxedFileReader(TSandboxOptions Options) : m_options(std::move(Options)) {}

TSandboxedFileReader::~TSandboxedFileReader()
{
    // Files sent and never asked for are not read: the process ends before it reaches them.
    EndProcess(std::any_of(m_told.begin(), m_told.end(), [](const TToldFile &f) { return f.Sent; }));
}

pid_t TSandboxedFileReader::ProcessId() const
{
    return m_process ? m_process->Pid : 0;
}

void TSandboxedFileReader::EndProcess(bool Kill)
{
    if (m_process && Kill)
        m_process->Kill();
    m_process.reset();
    for (TToldFile &f : m_told)
        f.Sent = false;
}

bool TSandboxedFileReader::Ahead(const TItem &Item, const TSearchItems &SearchItems)
{
    const TScanLimits limits = CurrentScanLimits();
    if (limits.Cancel && limits.Cancel->load())
        return false; // a cancelled scan sends nothing more
    if (qsizetype(m_told.size()) >= kMaxFilesTold)
        return false;
    if (!m_told.empty()) {
        qint64 bytes = Item.Stamp.Size;
        for (size_t i = 1; i < m_told.size(); ++i)
            bytes += m_told[i].Item.Stamp.Size;
        if (bytes > kMaxBytesTold)
            return false;
    }
    m_told.push_back(TToldFile{Item, false});
    SendTold(SearchItems, false);
    return true;
}

void TSandboxedFileReader::SendTold(const TSearchItems &SearchItems, bool Front)
{
    TScanLimits limits = CurrentScanLimits();
    limits.Cancel = nullptr;
    for (TToldFile &told : m_told) {
        if (told.Sent)
            continue;
        const bool first = &told == &m_told.front();
        const bool ocr = limits.Ocr && MayHoldPictures(told.Item);
        if (m_process && (!SameCriteria(m_process->SearchItems, SearchItems) || (ocr && !m_process->Ocr))) {
            if (!first)
                return; // sent once the process has read what it was given
            m_process.reset();
        }
        int descriptor = -1;
        const QByteArray requestFrame = EncodeFileRequest(OpenForReader(told.Item, limits, descriptor));
        // A process that died between two files is replaced before it is given this one.
        for (int attempt = 0; attempt < 2 && !told.Sent; ++attempt) {
            if (!m_process) {
                TReaderSetup setup;
                setup.SearchItems = SearchItems;
                setup.Ocr = ocr;
                setup.Charsets = m_charsets;
                setup.MoreAddressSpace = limits.MaxMemoryBytes + limits.MaxPartBytes + kAddressSpaceMargin;
                try {
                    m_process = std::make_unique<TReaderProcess>(
                        m_options.Program.isEmpty() ? DefaultReaderProgram() : m_options.Program, setup);
                } catch (...) {
                    if (descriptor >= 0)
                        ::close(descriptor);
                    if (!Front)
                        return; // the file's own turn says why
                    throw;
                }
            }
            told.Sent = SendFrame(m_process->Socket, requestFrame, descriptor, kStartMilliseconds);
            if (!told.Sent) {
                if (!first)
                    break; // whatever ended the process is the news of the file before
                m_process.reset();
            }
        }
        if (descriptor >= 0)
            ::close(descriptor);
        if (!told.Sent) {
            if (first && Front)
                throw std::runtime_error("The reader program does not take files");
            return;
        }
    }
}

void TSandboxedFileReader::ReadFile(const TItem &Item, const TSearchItems &SearchItems,
                                    const TPrivacyScanCallback &Record)
{
    TScanLimits limits = CurrentScanLimits();
    const std::atomic<bool> *cancelRequest = limits.Cancel;
    limits.Cancel = nullptr;
    if (!m_told.empty() && !SameFile(m_told.front().Item, Item)) {
        // Not the file that was to come next: what was told is dropped, and whatever the process
        // was given with it.
        const bool sent = m_told.front().Sent;
        m_told.clear();
        EndProcess(sent);
    }
    if (m_told.empty())
        m_told.push_back(TToldFile{Item, false});
    if (cancelRequest && cancelRequest->load()) {
        // The file is not read, and did not fail: nothing is reported for it.
        m_told.pop_front();
        return;
    }
    SendTold(SearchItems, true);
    // The file is no longer to come, whatever the end of its reading; the process of the moment
    // may hold the next ones.
    struct TDone {
        std::deque<TToldFile> &Told;
        ~TDone() { Told.pop_front(); }
    } done{m_told};

    // The process's own budget ends the file at its time limit; this one is for a process that
    // no longer looks at its clock. Only the time spent waiting for it counts, not the time
    // the client takes to take a report.
    const qint64 limitMs = limits.MaxMilliseconds;
    const qint64 allowedMs = limitMs > 0 ? limitMs + m_options.GraceMilliseconds : 0;
    qint64 waitedMs = 0;
    const auto failFile = [&](const QString &reason) {
        bool cancel = false;
        Record(drFailed, Item.Path, nullptr, cancel, 0, reason);
    };
    // A file read again (by a reader that loads a character set the one before had not) makes
    // the same reports again: those passed on already are not passed on twice. Progress reports
    // are counted out (when they are made depends on the clock): they wait until the reports
    // passed on before are made again.
    qint64 passed = 0; // reports other than progress passed on
    qint64 made = 0;   // reports other than progress the reader of the moment made
    // The progress reports passed on after the last other report passed on (a reader may have
    // sent them before it asked for a character set), and how many of them the reader of the
    // moment has made again in the same order: those are not passed on twice.
    std::vector<TScanReport> progressPassed;
    size_t progressMadeAgain = 0;
    for (;;) {
        if (cancelRequest && cancelRequest->load()) {
            // The file was not read, and did not fail: nothing is reported for it.
            EndProcess(true);
            return;
        }
        int slice = 100;
        if (allowedMs > 0) {
            if (waitedMs >= allowedMs) {
                EndProcess(true);
                failFile(QStringLiteral("The reader took longer than %1 s").arg(SecondsText(limitMs)));
                return;
            }
            slice = int(qMin<qint64>(slice, allowedMs - waitedMs));
        }
        QByteArray frame;
        const TClock::time_point before = TClock::now();
        const TFrameReceiver::TState state = m_process->Next(frame, slice);
        waitedMs += std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - before).count();
        if (state == TFrameReceiver::NothingYet)
            continue;
        if (state != TFrameReceiver::Received) {
            // Gone (or its socket failed): why it ended. Spoke out of bounds: ended here.
            const bool broken = state == TFrameReceiver::Broken;
            const int status = broken ? m_process->Kill() : m_process->Reap();
            const QString reason = broken ? QStringLiteral("The reader's answer was malformed")
                                          : TReaderProcess::EndReason(status, limitMs);
            EndProcess(false);
            failFile(reason);
            return;
        }
        switch (MessageKind(frame)) {
        case rmReport: {
            std::vector<TScanReport> reports;
            try {
                reports = ReadScanReports(QByteArrayView(frame).sliced(1));
            } catch (const EScanReportRecord &) {
            }
            bool fits = !reports.empty();
            for (const TScanReport &report : reports)
                fits = fits && BelongsToFile(report, Item.Path);
            if (!fits) {
                EndProcess(true);
                failFile(QStringLiteral("The reader's answer was malformed"));
                return;
            }
            for (const TScanReport &report : reports) {
                if (report.Status == drScanning || report.Status == drLog) {
                    if (made < passed)
                        continue;
                    if (progressMadeAgain < progressPassed.size()) {
                        const TScanReport &before = progressPassed[progressMadeAgain];
                        if (before.Status == report.Status && before.Path == report.Path &&
                            before.Percent == report.Percent && before.Reason == report.Reason) {
                            ++progressMadeAgain;
                            continue;
                        }
                        progressMadeAgain = progressPassed.size(); // the reader went another way
                    }
                    progressPassed.push_back(report);
                    ++progressMadeAgain;
                } else if (++made <= passed) {
                    continue;
                } else {
                    progressPassed.clear();
                    progressMadeAgain = 0;
                }
                passed = qMax(passed, made);
                bool cancel = false;
                Record(report.Status, report.Path, report.Item, cancel, report.Percent, report.Reason);
                if (cancel) {
                    // The reader stops at once: the process is ended, the next file gets a new one.
                    EndProcess(true);
                    return;
                }
            }
            break;
        }
        case rmEnd:
            if (frame.size() != 1) {
                EndProcess(true);
                failFile(QStringLiteral("The reader's answer was malformed"));
            }
            return;
        case rmError: {
            QString message;
            try {
                message = DecodeError(frame);
            } catch (const EReaderMessage &) {
                message = QStringLiteral("The reader's answer was malformed");
            }
            // As a reader raising in the scan's own process: a failure of the scan.
            throw std::runtime_error(message.toStdString());
        }
        case rmCharset: {
            QByteArray name;
            try {
                name = DecodeCharset(frame);
            } catch (const EReaderMessage &) {
                EndProcess(true);
                failFile(QStringLiteral("The reader's answer was malformed"));
                return;
            }
            EndProcess(true);
            if (const std::optional<QString> failure = AddAskedCharset(m_charsets, name)) {
                failFile(*failure);
                return;
            }
            SendTold(SearchItems, true);
            made = 0;
            progressMadeAgain = 0;
            waitedMs = 0;
            break;
        }
        default:
            EndProcess(true);
            failFile(QStringLiteral("The reader's answer was malformed"));
            return;
        }
    }
}

void ExtractInReaderProcess(const TItem &Item, const TExtractEvents &Events, const TSandboxOptions &Options)
{
    TScanLimits limits = CurrentScanLimits();
    limits.Cancel = nullptr;
    TReaderSetup setup;
    setup.Ocr = limits.Ocr && MayHoldPictures(Item);
    setup.MoreAddressSpace = limits.MaxMemoryBytes + limits.MaxPartBytes + kAddressSpaceMargin;
    std::unique_ptr<TReaderProcess> process;
    // Messages (lines, failures of members) passed on, and made by the reader of the moment: a
    // reader that needs a character set it has not loaded is replaced by one that loads it, which
    // reads the file again from its start.
    qint64 passed = 0;
    qint64 made = 0;
    const auto start = [&] {
        int descriptor = -1;
        const TFileRequest request = OpenForReader(Item, limits, descriptor);
        try {
            process = std::make_unique<TReaderProcess>(
                Options.Program.isEmpty() ? DefaultReaderProgram() : Options.Program, setup);
        } catch (...) {
            if (descriptor >= 0)
                ::close(descriptor);
            throw;
        }
        const bool sent =
            SendFrame(process->Socket, EncodeFileRequest(request, rmExtract), descriptor, kStartMilliseconds);
        if (descriptor >= 0)
            ::close(descriptor);
        if (!sent)
            throw std::runtime_error("The reader program does not take files");
        made = 0;
    };
    start();
    const auto malformed = [&]() -> std::runtime_error {
        process->Kill();
        return std::runtime_error("The reader's answer was malformed");
    };
    const qint64 limitMs = limits.MaxMilliseconds;
    const qint64 allowedMs = limitMs > 0 ? limitMs + Options.GraceMilliseconds : 0;
    qint64 waitedMs = 0;
    for (;;) {
        if (allowedMs > 0 && waitedMs >= allowedMs) {
            process->Kill();
            throw std::runtime_error(
                QStringLiteral("The reader took longer than %1 s").arg(SecondsText(limitMs)).toStdString());
        }
        QByteArray frame;
        const TClock::time_point before = TClock::now();
        const TFrameReceiver::TState state =
            process->Next(frame, allowedMs > 0 ? int(qMin<qint64>(1000, allowedMs - waitedMs)) : 1000);
        waitedMs += std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - before).count();
        if (state == TFrameReceiver::NothingYet)
            continue;
        if (state == TFrameReceiver::Broken)
            throw malformed();
        if (state != TFrameReceiver::Received)
            throw std::runtime_error(TReaderProcess::EndReason(process->Reap(), limitMs).toStdString());
        const bool again =
            (MessageKind(frame) == rmLines || MessageKind(frame) == rmReport) && ++made <= passed;
        passed = qMax(passed, made);
        switch (MessageKind(frame)) {
        case rmLines: {
            TLinesMessage lines;
            try {
                lines = DecodeLines(frame);
            } catch (const EReaderMessage &) {
                throw malformed();
            }
            if (lines.Member && lines.Location != Item.Path &&
                !lines.Location.startsWith(Item.Path + QLatin1Char('/')))
                throw malformed();
            if (Events.OnLines && !again)
                Events.OnLines(lines.Location, lines.Lines, lines.Continued, lines.Member);
            break;
        }
        case rmReport: {
            std::vector<TScanReport> reports;
            try {
                reports = ReadScanReports(QByteArrayView(frame).sliced(1));
            } catch (const EScanReportRecord &) {
                throw malformed();
            }
            for (const TScanReport &report : reports) {
                if (report.Status != drFailed || !BelongsToFile(report, Item.Path))
                    throw malformed();
                if (Events.OnMemberFailed && !again)
                    Events.OnMemberFailed(report.Path, report.Reason);
            }
            break;
        }
        case rmEnd:
            return;
        case rmError: {
            QString message;
            try {
                message = DecodeError(frame);
            } catch (const EReaderMessage &) {
                throw malformed();
            }
            throw std::runtime_error(message.toStdString());
        }
        case rmCharset: {
            QByteArray name;
            try {
                name = DecodeCharset(frame);
            } catch (const EReaderMessage &) {
                throw malformed();
            }
            process->Kill();
            if (const std::optional<QString> failure = AddAskedCharset(setup.Charsets, name))
                throw std::runtime_error(failure->toStdString());
            process.reset();
            start();
            waitedMs = 0;
            break;
        }
        default:
            throw malformed();
        }
    }
}

TQueuedFileReaderFactory SandboxedFileReaders(TSandboxOptions Options)
{
    return [Options]() -> std::unique_ptr<IQueuedFileReader> {
        return std::make_unique<TSandboxedFileReader>(Options);
    };
}

TQueuedFileReaderFactory InProcessFileReaders()
{
    return [] { return MakeInProcessFileReader(); };
}

} // namespace qv
