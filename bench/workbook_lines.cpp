// Prints the lines the office handler takes from a workbook (or any office file), one a line,
// without the size limit a scan and `quorvane-cli extract` apply: for timing the workbook readers
// on large files against other programs (see NOTES.md).
//
//   workbook_lines FILE.xls|FILE.xlsx > /dev/null
#include "core/Common/Errors.h"
#include "core/Formats/FormatHandlers.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: workbook_lines FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString ext = path.mid(path.lastIndexOf(QLatin1Char('.'))).toLower();
    qv::TOfficeHandler handler;
    try {
        const QStringList lines = handler.ExtractLines(ext, path, nullptr);
        QTextStream out(stdout);
        for (const QString &line : lines)
            out << line << '\n';
    } catch (const qv::EDocumentError &e) {
        std::fprintf(stderr, "workbook_lines: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
