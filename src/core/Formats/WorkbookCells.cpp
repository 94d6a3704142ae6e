#include "core/Formats/WorkbookCells.h"

#include "core/Spreadsheet/CellValues.h"
#include "core/Documents/DocumentReader.h"
#include "core/Spreadsheet/Workbook.h"

#include <QLocale>

namespace qv {

void CollectWorkbookCells(const TWorkbook &Workbook, TTextLines &Lines)
{
    // The user's short date format, with month names (where it has any) in the user's language.
    const QLocale locale;
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    // The texts beside the cells, gathered sheet by sheet and added after all cells.
    std::vector<QString> stories[kSheetStoryCount];
    for (int i = 0; i < Workbook.WorksheetCount(); ++i) {
        // One sheet is held at a time.
        const std::unique_ptr<TWorksheet> sheet = Workbook.Worksheet(i);
        sheet->SetShowFormulas(true);
        for (int row = sheet->FirstRow(); row <= sheet->LastRow(); ++row) {
            // The used columns of the row; the places between them hold no cell and so no text.
            for (const TCell &cell : sheet->RowCells(row)) {
                if (int(cell.Column) < sheet->FirstColumn() || int(cell.Column) > sheet->LastColumn())
                    continue;
                if (IsFormulaKind(cell.Kind))
                    continue;
                QString text;
                if (cell.Kind == TCellKind::Number && IsDateFormat(sheet->NumberFormat(cell))) {
                    const QDateTime date = sheet->AsDate(cell);
                    text = date.isValid() ? locale.toString(date.date(), dateFormat) : sheet->AsText(cell);
                } else {
                    text = sheet->AsText(cell);
                }
                if (!text.isEmpty())
                    Lines.add(text);
            }
        }
        for (int k = 0; k < kSheetStoryCount; ++k) {
            const std::vector<QString> &texts = sheet->StoryTexts(TSheetStory(k));
            stories[k].insert(stories[k].end(), texts.begin(), texts.end());
        }
    }
    const char16_t *const names[kSheetStoryCount] = {story::Comments, story::TextBoxes, story::Headers,
                                                     story::Footers};
    for (int k = 0; k < kSheetStoryCount; ++k) {
        if (stories[k].empty())
            continue;
        Lines.beginStory(QString::fromUtf16(names[k]));
        for (const QString &text : stories[k])
            Lines.addText(text);
    }
    const QStringList properties = PropertyLines(Workbook.Properties());
    if (!properties.isEmpty()) {
        Lines.beginStory(QString::fromUtf16(story::Properties));
        for (const QString &line : properties)
            Lines.addText(line);
    }
}

} // namespace qv
