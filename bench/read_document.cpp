// read_document [-q] FILE...: reads each file with the office handler for its extension, with no
// size limit of the scan, and prints the lines a scan would search. For comparing the readers
// with other tools and timing them on files larger than a scan reads. With -q nothing is printed
// and a document reader's text is taken as the office handler takes it (one joined string),
// without building the list of lines that printing needs.

#include "core/Common/Errors.h"
#include "core/Documents/OpenDocumentReader.h"
#include "core/Documents/PdfReader.h"
#include "core/Documents/WordBinaryReader.h"
#include "core/Documents/WordXmlReader.h"
#include "core/Formats/TextHandler.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Scan/HandlerTable.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<qv::TMSWBaseDocument> ReaderFor(const QString &ext)
{
    if (ext == QLatin1String(".doc"))
        return std::make_unique<qv::TMSWordDocument>();
    if (ext == QLatin1String(".docx"))
        return std::make_unique<qv::TMSWordXDocument>();
    if (ext == QLatin1String(".odt"))
        return std::make_unique<qv::TOpenOfficeTextDocument>();
    if (ext == QLatin1String(".pdf"))
        return std::make_unique<qv::TSMPDFReader>();
    return nullptr;
}

} // namespace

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
            if (quiet) {
                if (auto reader = ReaderFor(ext)) {
                    reader->LoadFromFile(arg);
                    const QString text = reader->Text().Text();
                    if (text.isNull())
                        std::fputc('\n', stderr); // keep the text alive until here
                    continue;
                }
            }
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
