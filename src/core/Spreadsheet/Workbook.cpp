/*
 * Turns the bytes of a workbook file into worksheets, leaving the details of each format to a
 * reader. Loading picks the reader by the first bytes and keeps it with the sheet names it
 * reports; later calls go through that reader. A sheet is parsed anew on each request, and the
 * caller owns the result.
 */
#include "core/Spreadsheet/Workbook.h"

#include "core/Common/StreamRead.h"
#include "core/Documents/CompoundFile.h"
#include "core/Scan/ScanBudget.h"
#include "core/Spreadsheet/XlsReader.h"
#include "core/Spreadsheet/XlsxReader.h"

#include <QIODevice>

namespace qv {

TWorkbook::TWorkbook() = default;
TWorkbook::~TWorkbook() = default;

void TWorkbook::LoadFromStream(QIODevice &stream)
{
    if (!stream.isSequential() && !stream.seek(0))
        throw EWorkbookError(QStringLiteral("Stream read error"));
    LoadFromBytes(ReadStreamLimited(stream, qMin(kMaxWorkbookBytes, TScanBudgetScope::BytesLeft())));
}

void TWorkbook::LoadFromBytes(const QByteArray &bytes)
{
    // Cleared first, so a load that throws below leaves an empty workbook, not the previous one.
    m_source.reset();
    m_names.clear();
    if (CompoundFile::HasSignature(bytes))
        m_source = std::make_unique<TXlsWorkbook>(bytes);
    else if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        m_source = std::make_unique<TXlsxWorkbook>(bytes);
    else
        throw EWorkbookError(
            QStringLiteral("Not an Excel workbook (neither a compound file nor a ZIP package)"));
    m_names = m_source->SheetNames();
}

int TWorkbook::WorksheetCount() const
{
    return int(m_names.size());
}

QString TWorkbook::WorksheetName(int index) const
{
    return m_names.value(index);
}

std::unique_ptr<TWorksheet> TWorkbook::Worksheet(int index) const
{
    if (!m_source || index < 0 || index >= m_names.size())
        throw EWorkbookError(QStringLiteral("Worksheet index out of range"));
    auto sheet = std::make_unique<TWorksheet>(m_names[index], m_source->Shared());
    m_source->ReadSheet(index, *sheet);
    // Has to follow ReadSheet: lookups need the cells sorted, and the used area is unset until
    // then.
    sheet->Finish();
    return sheet;
}

std::vector<TPropertyText> TWorkbook::Properties() const
{
    return m_source ? m_source->Properties() : std::vector<TPropertyText>();
}

} // namespace qv
