// read_document FILE...: reads each file with the office handler's document reader for its
// extension, with no size limit of the scan, and prints the reader's text. For comparing the
// readers with other tools and timing them on files larger than a scan reads.

#include "core/Common/Errors.h"
#include "core/Formats/TextHandler.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qv::RegisterFormatHandlers();
    bool quiet = false;
    int status = 0;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("-q")) { // time the reading alone
            quiet = true;
            continue;
        }
        QString ext;
        const auto handler = std::dynamic_pointer_cast<qv::TTextBasedFormatHandler>(qv::GetExtensionHandler(arg, &ext));
        if (!handler) {
            std::fprintf(stderr, "read_document: no reader for %s\n", qPrintable(arg));
            status = 1;
            continue;
        }
        try {
            const QStringList lines = handler->ExtractLines(ext, arg, nullptr);
            if (!quiet)
                for (const QString &line : lines)
                    std::printf("%s\n", line.toUtf8().constData());
        } catch (const qv::EDocumentError &e) {
            std::fprintf(stderr, "read_document: %s: %s\n", qPrintable(arg), qPrintable(e.message()));
            status = 1;
        }
    }
    return status;
}
