// extract FILE: the text lines the file's handler would scan.

#include "Cli.h"

#include "core/Common/Errors.h"
#include "core/Formats/TextHandler.h"
#include "core/Privacy/FileWalker.h"

#include "platform/FileNames.h"

#include <cstdlib>

#include <sys/stat.h>

namespace qv::cli {

namespace {

// A container (archive, compressed file, mail folder) has no text of its own: the text of each
// member it hands on is printed under a line "==> LOCATION <==", as the scan would search it;
// members that fail are named on stderr with their reason.
int ExtractMembers(IExtensionHandler &Handler, const QString &Extension, const QString &File)
{
    bool any = false;
    int failures = 0;
    const TExtractedTextSink sink([&](const QString &location, const QStringList &lines, bool continued) {
        any = true;
        if (!continued)
            Out() << "==> " << EscapeForTerminal(location) << " <==\n";
        for (const QString &line : lines)
            Out() << line << "\n";
    });
    Handler.CheckFile(Extension, File, QString(), nullptr, TSearchItems(),
                      [&](TPrivacyScanStatus status, const QString &location, const IPrivacyItemPtr &, bool &, int,
                          const QString &reason) {
                          if (status != drFailed)
                              return;
                          ++failures;
                          Err() << "quorvane-cli: could not read " << EscapeForTerminal(location) << ": "
                                << EscapeForTerminal(reason) << "\n";
                      });
    if (failures > 0)
        return kExitError;
    return any ? kExitFound : kExitNothing;
}

} // namespace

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
    const auto textHandler = std::dynamic_pointer_cast<TTextBasedFormatHandler>(handler);
    if (handler->IsContainer() || !textHandler)
        return ExtractMembers(*handler, ext, file);
    try {
        // Printed as the lines are read: a text of any length goes through a block at a time.
        textHandler->ExtractShownLines(ext, file, nullptr,
                                       [](const QString &line) { Out() << line << "\n"; });
    } catch (const EDocumentError &e) {
        Err() << "quorvane-cli: could not read " << shown << ": " << e.message() << "\n";
        return kExitError;
    } catch (const std::exception &e) {
        Err() << "quorvane-cli: could not read " << shown << ": " << e.what() << "\n";
        return kExitError;
    }
    return kExitFound;
}

} // namespace qv::cli
