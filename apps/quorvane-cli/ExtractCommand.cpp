// extract FILE: the text lines the file's handler would scan.

#include "Cli.h"

#include "core/Common/Errors.h"
#include "core/Formats/TextHandler.h"
#include "core/Privacy/FileWalker.h"
#include "core/Privacy/SandboxedFileReader.h"

#include "platform/FileNames.h"

#include <cstdlib>

#include <sys/stat.h>

namespace qv::cli {

int RunExtract(const QStringList &args)
{
    if (args.size() != 1)
        return UsageError(QStringLiteral("extract takes exactly one FILE"));
    // A symbolic link named here is read as the file it leads to (the readers never follow one).
    QString file = args.first();
    if (char *real = ::realpath(EncodeFileName(file).constData(), nullptr)) {
        file = DecodeFileName(QByteArrayView(real, qstrlen(real)));
        ::free(real);
    }
    const QString shown = EscapeForTerminal(args.first());
    struct stat st;
    if (::stat(EncodeFileName(file).constData(), &st) != 0) {
        Err() << "quorvane-cli: no such file: " << shown << "\n";
        return kExitError;
    }
    // Only regular files are ever opened: a FIFO would block the reader for good.
    if (!S_ISREG(st.st_mode)) {
        Err() << "quorvane-cli: not a regular file: " << shown << "\n";
        return kExitError;
    }
    QString ext;
    const IExtensionHandlerPtr handler = HandlerForFile(file, &ext);
    if (!handler) {
        Err() << "quorvane-cli: no handler reads files like " << shown << "; a scan never opens it\n";
        return kExitNothing;
    }
    // Read in a reader process, as a scan reads it: the file is opened here and handed over.
    TItem item;
    item.Handler = handler;
    item.Extension = ext;
    item.Path = file;
    item.Device = st.st_dev;
    item.Inode = st.st_ino;
    // A container (archive, compressed file, mail folder) has no text of its own: the text of
    // each member it hands on is printed under a line "==> LOCATION <==", as the scan would
    // search it; members that fail are named on stderr with their reason. Lines are printed as
    // they are read: a text of any length goes through a block at a time.
    bool members = false;
    int failures = 0;
    TExtractEvents events;
    events.OnLines = [&](const QString &location, const QStringList &lines, bool continued, bool member) {
        members = members || member;
        if (member && !continued)
            Out() << "==> " << EscapeForTerminal(location) << " <==\n";
        for (const QString &line : lines)
            Out() << line << "\n";
    };
    events.OnMemberFailed = [&](const QString &location, const QString &reason) {
        ++failures;
        Err() << "quorvane-cli: could not read " << EscapeForTerminal(location) << ": "
              << EscapeForTerminal(reason) << "\n";
    };
    try {
        ExtractInReaderProcess(item, events);
    } catch (const std::exception &e) {
        Err() << "quorvane-cli: could not read " << shown << ": " << QString::fromUtf8(e.what()) << "\n";
        return kExitError;
    }
    const auto textHandler = std::dynamic_pointer_cast<TTextBasedFormatHandler>(handler);
    if (handler->IsContainer() || !textHandler) {
        if (failures > 0)
            return kExitError;
        return members ? kExitFound : kExitNothing;
    }
    return kExitFound;
}

} // namespace qv::cli
