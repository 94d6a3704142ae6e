#include "core/Privacy/ReaderWorker.h"

#include "core/Formats/Markup.h"
#include "core/Formats/TextHandler.h"
#include "core/Pictures/TextRecogniser.h"
#include "core/Privacy/ReaderProtocol.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/FileProgress.h"
#include "core/Scan/ScanBudget.h"
#include "core/Scan/ScanReportRecords.h"
#include "core/Scan/WorkerBuffers.h"
#include "platform/CodePage.h"
#include "platform/FramedSocket.h"
#include "platform/ProcessSandbox.h"
#include "platform/SafeOpen.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <malloc.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

namespace {

// Set once the process is locked in.
std::atomic<bool> gLockedIn{false};

using TOpenFunction = FILE *(*)(const char *, const char *);

FILE *OpenUnlessLockedIn(TOpenFunction Next, const char *Path, const char *Mode)
{
    if (gLockedIn.load(std::memory_order_relaxed)) {
        errno = EACCES;
        return nullptr;
    }
    if (!Next) {
        errno = ENOSYS;
        return nullptr;
    }
    return Next(Path, Mode);
}

} // namespace

// Once the reader is locked in, the C library's fopen answers "permission denied" without asking
// the system: the text recogniser's orientation detection looks for a zone file named after its
// input on every page, and the filter would end the process for the attempt. Every other way of
// opening a file still does. The reader program defines these, so they stand in for the C
// library's in every library it loads; before the lock-in they pass the call on.
extern "C" FILE *fopen(const char *__restrict Path, const char *__restrict Mode)
{
    static const auto next = reinterpret_cast<TOpenFunction>(::dlsym(RTLD_NEXT, "fopen"));
    return OpenUnlessLockedIn(next, Path, Mode);
}

extern "C" FILE *fopen64(const char *__restrict Path, const char *__restrict Mode)
{
    static const auto next = reinterpret_cast<TOpenFunction>(::dlsym(RTLD_NEXT, "fopen64"));
    return OpenUnlessLockedIn(next, Path, Mode);
}

// The character sets whose conversions the reader loaded before it locked itself in (upper case,
// no "//" suffix), and its socket: written before the lock-in, only read after it.
std::vector<std::string> gLoadedCharsets;
int gSocket = -1;

namespace {

std::string CharsetKey(const char *Name)
{
    std::string key(Name ? Name : "");
    const size_t suffix = key.find("//");
    if (suffix != std::string::npos)
        key.resize(suffix);
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return key;
}

using TIconvOpen = iconv_t (*)(const char *, const char *);

} // namespace

// Once the reader is locked in, a conversion between character sets it has not loaded would make
// the C library load its module (the filter ends the process for the attempt): the reader tells
// the scan which one, and ends; the scan reads the file again in a reader that loads it first. A
// name no character set can have is refused as the C library refuses an unknown one.
extern "C" iconv_t iconv_open(const char *To, const char *From)
{
    static const auto next = reinterpret_cast<TIconvOpen>(::dlsym(RTLD_NEXT, "iconv_open"));
    if (gLockedIn.load(std::memory_order_relaxed)) {
        for (const char *name : {From, To}) {
            const std::string key = CharsetKey(name);
            if (std::find(gLoadedCharsets.begin(), gLoadedCharsets.end(), key) != gLoadedCharsets.end())
                continue;
            if (!qv::IsCharsetName(QByteArrayView(key.data(), qsizetype(key.size())))) {
                errno = EINVAL;
                return iconv_t(-1);
            }
            QByteArray frame;
            qv::AppendFrame(frame, qv::EncodeCharset(QByteArrayView(key.data(), qsizetype(key.size()))));
            qv::SendFramed(gSocket, frame);
            ::_exit(0);
        }
    }
    if (!next) {
        errno = ENOSYS;
        return iconv_t(-1);
    }
    return next(To, From);
}

namespace qv {

namespace {

[[noreturn]] void OutOfMemory()
{
    ::_exit(kReaderOutOfMemoryExit);
}

void Complain(const char *what)
{
    std::fprintf(stderr, "quorvane-reader: %s\n", what);
}

// Qt's warnings go straight to the standard error, one write each (Qt's own handler first asks
// what the standard error is, which the filter does not allow).
void WriteMessage(QtMsgType, const QMessageLogContext &, const QString &Message)
{
    const QByteArray line = Message.toLocal8Bit() + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

// The standard input and output lead nowhere: the reader reads and writes only its socket.
void DetachStandardStreams()
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    if (null > STDERR_FILENO)
        ::close(null);
}

// Character sets the libraries convert names and mail parts from (libarchive, GMime), whose
// conversion modules the C library would load on first use; each is opened once before the
// lock-in and kept open, so that its module stays loaded. A character set beyond these that a
// file asks for ends the reader (the file fails) instead of loading code after the lock-in.
constexpr const char *kPreloadedCharsets[] = {
    "WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255",
    "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258", "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",
    "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-9",   "ISO-8859-10",
    "ISO-8859-11",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "ISO-8859-16",  "KOI8-R",
    "KOI8-U",       "IBM437",       "IBM850",       "IBM866",       "SHIFT_JIS",    "EUC-JP",
    "ISO-2022-JP",  "EUC-KR",       "GBK",          "GB18030",      "GB2312",       "BIG5",
    "BIG5-HKSCS",   "UTF-7",        "MACINTOSH",    "TIS-620",
};

// What the readers would otherwise load the first time they need it, from files the reader may
// no longer open once it is locked in. Kept for the life of the process.
class TPreloaded {
public:
    TPreloaded(bool Ocr, const QList<QByteArray> &Charsets)
    {
        // The locale of the environment the scan passed on, as a Qt program sets it.
        std::setlocale(LC_ALL, "");
        // The local time zone (dates of archive members and of documents).
        ::tzset();
        const char *local = nl_langinfo(CODESET);
        Hold("UTF-8", local);
        Hold(local, "UTF-8");
        for (const char *charset : kPreloadedCharsets)
            Hold("UTF-8", charset);
        for (const QByteArray &charset : Charsets)
            Hold("UTF-8", charset.constData());
        // The ANSI code page (from QUORVANE_ACP or the locale; it says so when the one set is
        // refused) and its decoder.
        DecodeAnsi("a");
        // The markup tag lists (compiled in, built into tables on first use).
        StripTags(u"", u"<p>a</p>");
        if (Ocr) {
            try {
                // A blank page read once: the engines load their data, and open what they
                // write their remarks to (the null device) for good.
                TTextRecogniser::ForThisThread().read(TPix(pixCreate(64, 64, 1)), 2000);
            } catch (const std::exception &) {
                // Not installed: each picture reports it, as in the scan's own process.
            }
        }
    }
    TPreloaded(const TPreloaded &) = delete;
    TPreloaded &operator=(const TPreloaded &) = delete;
    ~TPreloaded()
    {
        for (iconv_t c : m_conversions)
            iconv_close(c);
    }

private:
    // A name the C library does not know is noted as loaded too: asking again loads nothing.
    void Hold(const char *To, const char *From)
    {
        const iconv_t c = iconv_open(To, From);
        if (c != iconv_t(-1))
            m_conversions.push_back(c);
        for (const char *name : {To, From})
            gLoadedCharsets.push_back(CharsetKey(name));
    }

    std::vector<iconv_t> m_conversions;
};

// Called when no request waits, so the reader may stay idle for long: when the files read so far
// left much free memory in the heap (a larger file's), its free pages go back to the system.
// The buffers kept for the next file stay. Asking costs little; trimming after every small file
// would cost the scan time.
void GiveBackFreeHeap()
{
    constexpr size_t kWorthTrimming = 256 * 1024;
    if (::mallinfo2().fordblks >= kWorthTrimming)
        ::malloc_trim(0);
}

// Sends frames; a scan that is gone ends the reader.
void Send(int Socket, QByteArrayView Frames)
{
    // Waiting for the scan to take a report is not the file's time.
    const TScanClockPause pause;
    if (!SendFramed(Socket, Frames))
        ::_exit(0);
}

void SendOne(int Socket, QByteArrayView Payload)
{
    QByteArray frame;
    AppendFrame(frame, Payload);
    Send(Socket, frame);
}

// The reports of one file on their way to the scan, each sent as soon as it is made, so that a
// long file's progress is seen as it goes and what a reader found is with the scan before it
// could crash. Only the progress reports of a file's first few milliseconds wait for the next
// report or the file's end (a small file's start and end in one write, one wake-up of the
// scan); a reader that dies meanwhile loses nothing but them.
class TReportStream {
public:
    explicit TReportStream(int Socket) : m_socket(Socket), m_start(std::chrono::steady_clock::now()) {}

    // Progress: a drScanning or drLog report, which may wait a moment.
    void Add(QByteArrayView Payload, bool Progress = false)
    {
        AppendFrame(m_pending, Payload);
        if (!m_streaming)
            m_streaming = std::chrono::steady_clock::now() - m_start >= kBatchTime;
        if (!Progress || m_streaming || m_pending.size() >= kBatchBytes)
            Flush();
    }

    void Flush()
    {
        if (m_pending.isEmpty())
            return;
        Send(m_socket, m_pending);
        m_pending.clear();
    }

private:
    static constexpr qsizetype kBatchBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds kBatchTime{5};
    const int m_socket;
    const std::chrono::steady_clock::time_point m_start;
    QByteArray m_pending;
    bool m_streaming = false;
};

// The handler of the file asked for, with the CPU time the file may take given to the reader;
// null, and the error sent, when no handler reads files of its kind.
IExtensionHandlerPtr BeginRequest(int Socket, const TFileRequest &Request, TCpuAllowance &Cpu)
{
    QString found;
    IExtensionHandlerPtr handler = GetExtensionHandler(QStringLiteral("file") + Request.Extension, &found);
    if (!handler || found != Request.Extension) {
        SendOne(Socket, EncodeError(QStringLiteral("No reader for files of kind %1").arg(Request.Extension)));
        return nullptr;
    }
    Cpu.Allow(Request.Limits.MaxMilliseconds > 0 ? (Request.Limits.MaxMilliseconds + 999) / 1000 + 5 : 0);
    return handler;
}

void ReadOneFile(int Socket, const TFileRequest &Request, int Descriptor, const TSearchItems &SearchItems,
                 TCpuAllowance &Cpu)
{
    const IExtensionHandlerPtr handler = BeginRequest(Socket, Request, Cpu);
    if (!handler)
        return;
    const TScopedScanLimits limits(Request.Limits);
    const THandedOverFile handed(Request.Path, Descriptor, Request.OpenError);
    TReportStream stream(Socket);
    const TPrivacyScanCallback send = [&stream](TPrivacyScanStatus Status, const QString &Path,
                                                const IPrivacyItemPtr &Item, bool &, int Percent,
                                                const QString &Reason) {
        QByteArray frame(1, char(rmReport));
        AppendScanReport(frame, TScanReport{Status, Path, Item, Percent, Reason});
        stream.Add(frame, Status == drScanning || Status == drLog);
    };
    const TFileProgressScope progress(send, Request.Path);
    try {
        handler->CheckFile(Request.Extension, Request.Path, QString(), nullptr, SearchItems, send);
    } catch (const std::exception &e) {
        stream.Add(EncodeError(QString::fromLocal8Bit(e.what())));
        stream.Flush();
        return;
    } catch (...) {
        stream.Add(EncodeError(QStringLiteral("unknown error")));
        stream.Flush();
        return;
    }
    stream.Add(QByteArray(1, char(rmEnd)));
    stream.Flush();
}

// The lines `extract` shows for the file, and the failures of its members.
void ExtractOneFile(int Socket, const TFileRequest &Request, int Descriptor, TCpuAllowance &Cpu)
{
    const IExtensionHandlerPtr handler = BeginRequest(Socket, Request, Cpu);
    if (!handler)
        return;
    const TScopedScanLimits limits(Request.Limits);
    const THandedOverFile handed(Request.Path, Descriptor, Request.OpenError);
    TReportStream stream(Socket);
    const auto textHandler = std::dynamic_pointer_cast<TTextBasedFormatHandler>(handler);
    try {
        if (handler->IsContainer() || !textHandler) {
            // A container has no text of its own: each member's, as the scan would search it.
            const TExtractedTextSink sink(
                [&](const QString &Location, const QStringList &Lines, bool Continued) {
                    stream.Add(EncodeLines(TLinesMessage{true, Continued, Location, Lines}));
                });
            handler->CheckFile(
                Request.Extension, Request.Path, QString(), nullptr, TSearchItems(),
                [&](TPrivacyScanStatus Status, const QString &Location, const IPrivacyItemPtr &, bool &,
                    int Percent, const QString &Reason) {
                    if (Status != drFailed)
                        return;
                    QByteArray frame(1, char(rmReport));
                    AppendScanReport(frame, TScanReport{Status, Location, nullptr, Percent, Reason});
                    stream.Add(frame);
                });
        } else {
            TLinesMessage pending;
            qint64 bytes = 0;
            textHandler->ExtractShownLines(Request.Extension, Request.Path, nullptr,
                                           [&](const QString &Line) {
                                               pending.Lines.append(Line);
                                               bytes += 4 + 2 * qint64(Line.size());
                                               if (bytes >= 256 * 1024) {
                                                   stream.Add(EncodeLines(pending));
                                                   pending.Lines.clear();
                                                   bytes = 0;
                                               }
                                           });
            if (!pending.Lines.isEmpty())
                stream.Add(EncodeLines(pending));
        }
    } catch (const EDocumentError &e) {
        stream.Add(EncodeError(e.message()));
        stream.Flush();
        return;
    } catch (const std::exception &e) {
        stream.Add(EncodeError(QString::fromLocal8Bit(e.what())));
        stream.Flush();
        return;
    }
    stream.Add(QByteArray(1, char(rmEnd)));
    stream.Flush();
}

} // namespace

int RunReaderWorker(int Socket)
{
    DetachStandardStreams();
    CloseDescriptorsFrom(Socket + 1);
    gSocket = Socket;
    qInstallMessageHandler(WriteMessage);
    TFrameReceiver receiver(kMaxReaderFrameBytes, true);
    QByteArray frame;
    if (receiver.ReceiveFrame(Socket, frame) != TFrameReceiver::Received) {
        Complain("no setup from the scan");
        return kReaderSetupExit;
    }
    TReaderSetup setup;
    std::unique_ptr<TPreloaded> preloaded;
    try {
        setup = DecodeSetup(frame);
        preloaded = std::make_unique<TPreloaded>(setup.Ocr, setup.Charsets);
        // The C library's allocator sets itself up on its first call, with a system call the
        // filter does not allow; under a sanitizer, whose allocator stands in for it, the first
        // call would otherwise be GiveBackFreeHeap's, after the lock-in. It also gives back
        // what loading left free.
        ::malloc_trim(0);
        std::set_new_handler(OutOfMemory);
        LockProcessIn(TLockInBounds{Socket, setup.MoreAddressSpace});
        gLockedIn = true;
    } catch (const std::exception &e) {
        Complain(e.what());
        return kReaderSetupExit;
    }
    SendOne(Socket, QByteArray(1, char(rmReady)));
    // Buffers that live as long as the reader: each file reuses what the one before grew.
    TWorkerBuffers buffers;
    const TWorkerBuffersScope lent(buffers);
    TCpuAllowance cpu;
    for (;;) {
        const TFrameReceiver::TState state = receiver.ReceiveFrame(Socket, frame);
        if (state == TFrameReceiver::Closed && !receiver.Unfinished())
            ::_exit(0); // the scan is done; nothing is left to tidy that the system does not
        if (state != TFrameReceiver::Received) {
            Complain("the scan's request was cut short");
            ::_exit(kReaderSetupExit);
        }
        const bool extract = MessageKind(frame) == rmExtract;
        TFileRequest request;
        try {
            request = DecodeFileRequest(frame, extract ? rmExtract : rmFile);
        } catch (const std::exception &e) {
            Complain(e.what());
            ::_exit(kReaderSetupExit);
        }
        const int descriptor = request.HasDescriptor ? receiver.TakeDescriptor() : -1;
        if (request.HasDescriptor && descriptor < 0) {
            Complain("a file came without its descriptor");
            ::_exit(kReaderSetupExit);
        }
        if (extract)
            ExtractOneFile(Socket, request, descriptor, cpu);
        else
            ReadOneFile(Socket, request, descriptor, setup.SearchItems, cpu);
        if (descriptor >= 0)
            ::close(descriptor);
        // Descriptors that came without asking are not kept. A request received with the one just
        // read (one without a descriptor, a file the scan could not open, comes in the same read
        // as the next) keeps its own.
        if (!receiver.HasFrame() && !receiver.Unfinished()) {
            for (int extra = receiver.TakeDescriptor(); extra >= 0; extra = receiver.TakeDescriptor())
                ::close(extra);
            GiveBackFreeHeap();
        }
    }
}

} // namespace qv
