#pragma once
// The visible text of a sheet's page header or footer as a spreadsheet program stores it: the
// text of its left, centre and right sections with printing codes between ("&L", "&C", "&R",
// "&P" for the page number, "&D" for the date, "&\"Arial,Bold\"" for a font, "&12" for a size,
// "&K" and six characters for a colour, "&&" for an ampersand).

#include <QString>
#include <QStringView>

namespace qv {

// The text a printed page shows of the codes, fields left out (their values are the program's,
// not the user's): each section that holds text on a line of its own, in the stored order.
QString HeaderFooterVisibleText(QStringView codes);

} // namespace qv
