#pragma once
// Shared by the workbook fuzz targets: every sheet of a workbook is read and every cell asked for
// its kind, number format, text and date, the way the office handler asks, and the texts
// beside the cells gone through.

#include "core/Spreadsheet/Workbook.h"

namespace qvfuzz {

inline void WalkSheet(const qv::TWorksheet &sheet)
{
    for (int row = sheet.FirstRow(); row <= sheet.LastRow(); ++row) {
        for (const qv::TCell &cell : sheet.RowCells(row)) {
            (void)sheet.Kind(int(cell.Row), int(cell.Column));
            (void)sheet.NumberFormat(cell);
            (void)sheet.AsText(cell);
            (void)sheet.AsDate(cell);
        }
    }
    // A few places around the used area, present or not.
    (void)sheet.AsText(sheet.FirstRow(), sheet.FirstColumn());
    (void)sheet.AsText(sheet.LastRow() + 1, sheet.LastColumn() + 1);
    (void)sheet.Kind(-1, -1);
    // The texts beside the cells: comments, shapes, headers and footers.
    for (int k = 0; k < qv::kSheetStoryCount; ++k) {
        for (const QString &text : sheet.StoryTexts(qv::TSheetStory(k)))
            (void)text.size();
    }
}

} // namespace qvfuzz
