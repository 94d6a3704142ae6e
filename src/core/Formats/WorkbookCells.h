#pragma once
// The text a scan takes from a workbook: its cells, sheet after sheet, row by row.

#include "core/Formats/TextLines.h"

namespace qv {

class TWorkbook;

// Adds one line per cell of every worksheet, in sheet, row and column order. Formula cells are
// skipped (a number a formula computes is not the user's typed number); a number whose format
// holds "yy" gives its date in the user's short date format; any other cell gives its value as
// text. Empty texts add nothing. After the cells of all sheets come the texts beside them, each
// kind as a story of its own: cell comments and notes, shapes' text, page headers, page
// footers (sheet after sheet), then the workbook's document properties ("Name: value").
void CollectWorkbookCells(const TWorkbook &Workbook, TTextLines &Lines);

} // namespace qv
