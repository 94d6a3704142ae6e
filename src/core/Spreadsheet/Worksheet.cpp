/*
 * Collects the cells and side texts of one sheet and answers lookups by row and column. A reader
 * adds cells in whatever order the file has them, then Finish sorts them, merges duplicates and
 * works out the used area; the binary searches in RowCells and Cell are right only after that. The
 * calls by row and column find the cell first and hand it to the overload that takes a cell.
 * Memory for cells and texts is charged to the scan budget before it is taken.
 */
#include "core/Spreadsheet/Worksheet.h"

#include "core/Common/Errors.h"
#include "core/Scan/ScanBudget.h"
#include "core/Spreadsheet/CellValues.h"

#include <algorithm>
#include <cmath>

namespace qv {

bool IsFormulaKind(TCellKind kind)
{
    return kind == TCellKind::NumberFormula || kind == TCellKind::StringFormula ||
           kind == TCellKind::BooleanFormula || kind == TCellKind::ErrorFormula;
}

TWorksheet::TWorksheet(QString name, std::shared_ptr<const TWorkbookShared> shared)
    : m_name(std::move(name)), m_shared(std::move(shared))
{
}

void TWorksheet::AddCell(const TCell &cell)
{
    if (cell.Row > kMaxSheetRow || cell.Column > kMaxSheetColumn)
        return;
    // Growth is done by hand so that the budget is charged before the memory is taken, and just
    // for the added room: going from 1024 to 2048 cells charges 1024 times the size of a cell.
    if (m_cells.size() == m_cells.capacity()) {
        if (m_cells.size() >= kMaxSheetCells)
            throw EDocumentError(
                QStringLiteral("Worksheet \"%1\" has more than %2 cells").arg(m_name).arg(kMaxSheetCells));
        const size_t grown = std::min(kMaxSheetCells, std::max<size_t>(1024, m_cells.capacity() * 2));
        TScanBudgetScope::ChargeBytes(qint64((grown - m_cells.capacity()) * sizeof(TCell)));
        m_cells.reserve(grown);
    }
    if (!m_cells.empty()) {
        const TCell &last = m_cells.back();
        // An equal position also clears the flag, since Finish looks for duplicates only when it
        // sorts.
        if (cell.Row < last.Row || (cell.Row == last.Row && cell.Column <= last.Column))
            m_sorted = false;
    }
    m_cells.push_back(cell);
}

void TWorksheet::ReserveCells(size_t count)
{
    // The size comes from the file: a sheet that claims more than this grows as its cells come.
    count = std::min<size_t>(count, 1 << 20);
    if (count <= m_cells.capacity())
        return;
    TScanBudgetScope::ChargeBytes(qint64((count - m_cells.capacity()) * sizeof(TCell)));
    m_cells.reserve(count);
}

void TWorksheet::AddStoryText(TSheetStory story, const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    TScanBudgetScope::ChargeBytes(qint64(text.size()) * 2 + qint64(sizeof(QString)));
    m_storyTexts[size_t(story)].push_back(text);
}

uint32_t TWorksheet::AddLocalString(const QString &text)
{
    TScanBudgetScope::ChargeBytes(qint64(text.size()) * 2 + qint64(sizeof(QString)));
    m_localStrings.push_back(text);
    return uint32_t(m_localStrings.size() - 1);
}

void TWorksheet::SetLocalString(uint32_t index, const QString &text)
{
    if (index >= m_localStrings.size())
        return;
    // Only the characters are charged here; AddLocalString has charged the string object. The
    // index stays the same, so a formula's text can arrive after its cell was added.
    TScanBudgetScope::ChargeBytes(qint64(text.size()) * 2);
    m_localStrings[index] = text;
}

void TWorksheet::Finish()
{
    if (!m_sorted) {
        // The sort must be stable: cells at one place stay in the order they were added, so the
        // last one wins below. Values 5 and then 7 at row 2, column 1 leave a single cell with 7.
        std::stable_sort(m_cells.begin(), m_cells.end(), [](const TCell &a, const TCell &b) {
            return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
        });
        // Of cells at the same place the last one written counts.
        size_t out = 0;
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (out > 0 && m_cells[out - 1].Row == m_cells[i].Row &&
                m_cells[out - 1].Column == m_cells[i].Column)
                m_cells[out - 1] = m_cells[i];
            else
                m_cells[out++] = m_cells[i];
        }
        m_cells.resize(out);
        m_sorted = true;
    }
    if (m_cells.empty()) {
        m_firstRow = m_firstColumn = 0;
        // With last below first, a loop from first to last runs zero times.
        m_lastRow = m_lastColumn = -1;
        return;
    }
    m_firstRow = int(m_cells.front().Row);
    m_lastRow = int(m_cells.back().Row);
    uint16_t first = 0xFFFF, last = 0;
    // Sorting puts the first and last row at the ends, but the outermost columns can be in any
    // row.
    for (const TCell &c : m_cells) {
        first = std::min(first, c.Column);
        last = std::max(last, c.Column);
    }
    m_firstColumn = first;
    m_lastColumn = last;
}

std::span<const TCell> TWorksheet::RowCells(int row) const
{
    if (row < 0)
        return {};
    // A binary search finds the row's first cell, then a walk over the row finds its end. The span
    // points into the cell list, so adding or sorting cells can invalidate it.
    const auto lo = std::lower_bound(m_cells.begin(), m_cells.end(), uint32_t(row),
                                     [](const TCell &c, uint32_t r) { return c.Row < r; });
    auto hi = lo;
    while (hi != m_cells.end() && hi->Row == uint32_t(row))
        ++hi;
    return {lo, hi};
}

const TCell *TWorksheet::Cell(int row, int column) const
{
    if (column < 0)
        return nullptr;
    const std::span<const TCell> cells = RowCells(row);
    const auto it = std::lower_bound(cells.begin(), cells.end(), uint32_t(column),
                                     [](const TCell &c, uint32_t col) { return c.Column < col; });
    return it != cells.end() && it->Column == uint32_t(column) ? &*it : nullptr;
}

TCellKind TWorksheet::Kind(int row, int column) const
{
    const TCell *c = Cell(row, column);
    return c ? c->Kind : TCellKind::Empty;
}

QString TWorksheet::NumberFormat(int row, int column) const
{
    const TCell *c = Cell(row, column);
    // No cell gives an empty string, while a cell with an unknown format index gives the default
    // format.
    return c ? NumberFormat(*c) : QString();
}

QString TWorksheet::AsText(int row, int column) const
{
    const TCell *c = Cell(row, column);
    return c ? AsText(*c) : QString();
}

QDateTime TWorksheet::AsDate(int row, int column) const
{
    const TCell *c = Cell(row, column);
    return c ? AsDate(*c) : QDateTime();
}

QString TWorksheet::NumberFormat(const TCell &cell) const
{
    const std::vector<QString> &formats = m_shared->CellFormats;
    // A cell format index beyond the table reads as the default format.
    return cell.Format < formats.size() ? formats[cell.Format] : BuiltInNumberFormat(0);
}

const QString &TWorksheet::StringOf(const TCell &cell) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const QString kNone;
    const std::vector<QString> &pool = cell.LocalText ? m_localStrings : m_shared->Strings;
    // A string index beyond the table (a damaged file) reads as an empty text.
    return cell.Text < pool.size() ? pool[cell.Text] : kNone;
}

QString TWorksheet::AsText(const TCell &cell) const
{
    if (m_showFormulas && IsFormulaKind(cell.Kind))
        return QString();
    switch (cell.Kind) {
    case TCellKind::Empty:
    case TCellKind::Blank:
        return QString();
    case TCellKind::Boolean:
    case TCellKind::BooleanFormula:
        return cell.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TCellKind::Error:
    case TCellKind::ErrorFormula:
        return ErrorCodeText(uint8_t(cell.Number));
    case TCellKind::String:
    case TCellKind::StringFormula:
        return StringOf(cell);
    case TCellKind::Number:
    case TCellKind::NumberFormula:
        // A formula saved without its result (as some writers do) has no value to show.
        return std::isnan(cell.Number) ? QString() : GeneralNumberText(cell.Number);
    }
    return QString();
}

QDateTime TWorksheet::AsDate(const TCell &cell) const
{
    // Number shares its storage with Text, so in a string cell it would be a string index misread
    // as a double.
    if (cell.Kind != TCellKind::Number && cell.Kind != TCellKind::NumberFormula)
        return QDateTime();
    return SerialToDateTime(cell.Number, m_shared->Date1904);
}

} // namespace qv
