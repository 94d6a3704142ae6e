// The reader program with probe formats of its own, for the tests of the reader processes: each
// reports a finding at its file (so the tests see that reports sent before an end stay), then
// misbehaves as a reader hit by a crafted file would. The file's first line says how.
//
//   ".qvprobe" files:  "abort"        abort()
//                      "spin"         run without ever looking at the clock
//                      "busy MS"      keep busy for MS milliseconds of wall time, then end well
//                      "hog"          allocate without charging the budget until memory runs out
//                      "foreign"      report a finding in a file that is not the one read
//                      "call NAME"    make the system call NAME (open, socket, connect, execve,
//                                     fork, ptrace, kill-parent)
//   qv_helper_reader_with_probes SOCKET-FD

#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/ReaderWorker.h"
#include "core/Scan/HandlerTable.h"
#include "platform/SafeOpen.h"

#include <QIODevice>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void Call(const QByteArray &name)
{
    if (name == "open")
        ::open("/etc/hostname", O_RDONLY);
    else if (name == "socket")
        ::socket(AF_INET, SOCK_STREAM, 0);
    else if (name == "connect") {
        sockaddr addr{};
        addr.sa_family = AF_UNIX;
        ::connect(3, &addr, sizeof(addr));
    } else if (name == "execve") {
        char *argv[] = {const_cast<char *>("/bin/true"), nullptr};
        ::execve("/bin/true", argv, nullptr);
    } else if (name == "fork")
        ::syscall(SYS_fork);
    else if (name == "ptrace")
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    else if (name == "kill-parent")
        ::kill(::getppid(), SIGTERM);
}

class ProbeHandler : public qv::IExtensionHandler {
public:
    bool AllowVault() override { return false; }
    bool AllowShred() override { return false; }
    bool AllowOpen() override { return false; }
    void Finalize() override {}
    void CheckFile(const QString &, const QString &Path, const QString &, QIODevice *,
                   const qv::TSearchItems &, const qv::TPrivacyScanCallback &Callback) override
    {
        const std::unique_ptr<QIODevice> file = qv::OpenRegularFileDevice(Path);
        const QByteArray what = file ? file->readLine().trimmed() : QByteArray();
        Report(Callback, Path);
        if (what == "abort")
            std::abort();
        if (what == "spin")
            for (std::atomic<unsigned long> turns{0};;)
                turns.fetch_add(1, std::memory_order_relaxed);
        if (what == "hog") {
            std::list<std::vector<char>> held;
            for (;;)
                held.emplace_back(std::size_t(16) << 20, char(1));
        }
        if (what == "foreign")
            Report(Callback, QStringLiteral("/etc/passwd"));
        if (what.startsWith("call "))
            Call(what.mid(5));
        if (what.startsWith("busy ")) {
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(what.mid(5).toInt());
            while (std::chrono::steady_clock::now() < end) {
            }
        }
    }

private:
    void Report(const qv::TPrivacyScanCallback &Callback, const QString &Location)
    {
        qv::TPrivacyItemParams params;
        params.Location = Location;
        params.Value = QStringLiteral("probe");
        bool cancel = false;
        Callback(qv::drFound, Location, std::make_shared<qv::TTextBasedPrivacyItem>(params), cancel, 0,
                 QString());
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    qv::RegisterFormatHandlers();
    qv::RegisterExtensions({QStringLiteral(".qvprobe")}, std::make_shared<ProbeHandler>());
    return qv::RunReaderWorker(std::atoi(argv[1]));
}
