#pragma once
// Reading queued files in reader processes (core/Privacy/ReaderWorker.h) locked into a seccomp
// filter: the scan opens each file (O_NOFOLLOW, the walk's device and inode) and hands the open
// descriptor over; the process that holds the criteria, the settings and the secure storage never
// parses a file. Each reader owns one process, started on its first file, reused for the next
// ones and replaced when it dies. A process that dies in the middle of a file (a signal, the
// filter, its memory bound) or overruns the file's time limit costs that file alone: the reports
// it sent stay, the file gets one drFailed report with the reason, and the scan goes on.

#include "core/Privacy/QueuedFileReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

#include <deque>
#include <memory>
#include <optional>

namespace qv {

// The reader program: "quorvane-reader" beside the running program (a build), else in
// ../libexec/quorvane from its folder (where it is installed).
QString DefaultReaderProgram();

struct TSandboxOptions {
    QString Program; // the reader program to start; empty: DefaultReaderProgram()
    // Time a process may take beyond the file's time limit before it is ended from outside
    // (its own budget ends the file first unless it has stopped checking).
    qint64 GraceMilliseconds = 5000;
};

class TReaderProcess;

class TSandboxedFileReader final : public IQueuedFileReader {
public:
    explicit TSandboxedFileReader(TSandboxOptions Options = {});
    ~TSandboxedFileReader() override;

    // Raises std::runtime_error when the reader program cannot be started or does not lock
    // itself in (the scan then fails: no file is read outside a reader process).
    void ReadFile(const TItem &Item, const TSearchItems &SearchItems,
                  const TPrivacyScanCallback &Record) override;

    // Sends the file to the process at once (it reads its requests in order, so it goes on to
    // this one as soon as the files before are done). At most kMaxFilesTold files are told and
    // not yet read, and beyond the first of them at most kMaxBytesTold of files: each holds an
    // open descriptor in the reader, and a long file gains nothing from being sent early. The
    // files sent to a process that dies before it reaches them are sent again to the next one.
    bool Ahead(const TItem &Item, const TSearchItems &SearchItems) override;

    static constexpr qsizetype kMaxFilesTold = 4;
    static constexpr qint64 kMaxBytesTold = qint64(1) << 20;

    // The reader process of the moment; 0 when none is running.
    pid_t ProcessId() const;

private:
    struct TToldFile {
        TItem Item;
        bool Sent = false; // to the process of the moment
    };
    // Sends the files told and not yet sent, in order, starting a process when there is none
    // (or replacing one whose criteria or pictures do not fit, once nothing sent to it is left).
    // Front: the first of them must go now (raises std::runtime_error when it cannot).
    void SendTold(const TSearchItems &SearchItems, bool Front);
    // Ends the process of the moment; what was sent to it is to be sent again.
    void EndProcess(bool Kill);

    const TSandboxOptions m_options;
    std::unique_ptr<TReaderProcess> m_process;
    std::deque<TToldFile> m_told; // the files to read next, in order; those sent lead
    QList<QByteArray> m_charsets; // loaded by each process besides the common ones (asked for)
};

// What `extract` shows of a file, read in a reader process.
struct TExtractEvents {
    // Lines of a container's member (Member set: at Location, Continued when they carry on its
    // last lines, as TExtractedTextSink says), or of a text format's file itself.
    std::function<void(const QString &Location, const QStringList &Lines, bool Continued, bool Member)>
        OnLines;
    // A member that could not be read (drFailed, its location and the reason).
    std::function<void(const QString &Location, const QString &Reason)> OnMemberFailed;
};

// Reads the queued file (opened as a scan opens it) in a reader process of its own, as `extract`
// shows it: a text format's lines, or each member of a container. Raises std::runtime_error
// with the reason when the file could not be read, the reader stopped or overran the time
// limit of the limits in force, or the reader program cannot be started.
void ExtractInReaderProcess(const TItem &Item, const TExtractEvents &Events,
                            const TSandboxOptions &Options = {});

// The factory of a scan whose files are read in reader processes (the scan's default).
TQueuedFileReaderFactory SandboxedFileReaders(TSandboxOptions Options = {});

// The factory of a scan whose files are read in this process, on the workers' threads: for tests
// whose handlers exist only in the test program.
TQueuedFileReaderFactory InProcessFileReaders();

} // namespace qv
