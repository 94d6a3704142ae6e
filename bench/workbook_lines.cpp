// Prints the lines a scan takes from a workbook, one a line, without the size limit a scan and
// `quorvane-cli extract` apply: for timing the workbook readers on large files against other
// programs (see NOTES.md). It follows the scan's own path: the file's bytes, the workbook, its
// cells collected into the file's text, which is written out in one piece.
//
//   workbook_lines FILE.xls|FILE.xlsx > /dev/null
#include "core/Common/Errors.h"
#include "core/Formats/TextLines.h"
#include "core/Formats/WorkbookCells.h"
#include "core/Spreadsheet/Workbook.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: workbook_lines FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "workbook_lines: %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    try {
        qv::TWorkbook workbook;
        workbook.LoadFromStream(file);
        qv::TTextLines text;
        qv::CollectWorkbookCells(workbook, text);
        // One line at a time through a reused buffer, ended by LF like the other tools' output.
        QByteArray buffer;
        for (qsizetype i = 0; i < text.count(); ++i) {
            buffer += text.line(i).toUtf8();
            buffer += '\n';
            if (buffer.size() >= 1 << 16) {
                std::fwrite(buffer.constData(), 1, size_t(buffer.size()), stdout);
                buffer.clear();
            }
        }
        std::fwrite(buffer.constData(), 1, size_t(buffer.size()), stdout);
    } catch (const qv::EDocumentError &e) {
        std::fprintf(stderr, "workbook_lines: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
