#pragma once
// One worksheet of a workbook as the scan reads it: the cells that are present, in row and
// column order, with their kind, their number format and their value as text or as a date.
// Values and formats are shared with the workbook they came from.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qv {

enum class TCellKind : uint8_t {
    Empty, // no cell at that place
    Blank, // a cell with a format and no value
    Boolean,
    Error,
    String,
    Number,
    NumberFormula,
    StringFormula,
    BooleanFormula,
    ErrorFormula,
};

bool IsFormulaKind(TCellKind kind);

// The largest row and column index (0-based) of a sheet; cells beyond are dropped.
inline constexpr uint32_t kMaxSheetRow = 1048575;
inline constexpr uint32_t kMaxSheetColumn = 16383;
// The most cells one sheet may hold; a sheet with more fails to load.
inline constexpr size_t kMaxSheetCells = 16 * 1024 * 1024;

// What the cells of every sheet refer to: the workbook's strings, the number format of each
// cell format (by its index), and the date system.
struct TWorkbookShared {
    std::vector<QString> Strings;
    std::vector<QString> CellFormats; // per cell format index: its number-format string
    bool Date1904 = false;
};

struct TCell {
    uint32_t Row = 0;
    uint16_t Column = 0;
    TCellKind Kind = TCellKind::Empty;
    bool LocalText = false; // Text indexes the sheet's own strings, not the workbook's
    uint32_t Format = 0;    // cell format index
    union {
        double Number; // Number, NumberFormula; 0 or 1 for Boolean kinds; the code for errors
        uint32_t Text; // String, StringFormula
    };
    TCell() : Number(0) {}
};

// The texts of a sheet beside its cells.
enum class TSheetStory : uint8_t {
    Comments,  // cell comments, notes and threaded comments
    TextBoxes, // the text of shapes drawn on the sheet
    Headers,   // page header texts, printing codes stripped
    Footers,   // page footer texts, printing codes stripped
};
inline constexpr int kSheetStoryCount = 4;

class TWorksheet {
public:
    TWorksheet(QString name, std::shared_ptr<const TWorkbookShared> shared);

    const QString &Name() const { return m_name; }

    // With the switch on, formula cells show their formula instead of their result. Formulas
    // are not decoded (nothing reads them), so they then show no text.
    void SetShowFormulas(bool on) { m_showFormulas = on; }
    bool ShowFormulas() const { return m_showFormulas; }

    // The used area: the first and last row and column that hold a cell (0-based). An empty
    // sheet has LastRow() < FirstRow() (and the same for columns).
    int FirstRow() const { return m_firstRow; }
    int LastRow() const { return m_lastRow; }
    int FirstColumn() const { return m_firstColumn; }
    int LastColumn() const { return m_lastColumn; }

    // The cells of one row, in column order; empty for a row without cells.
    std::span<const TCell> RowCells(int row) const;
    // The cell at row and column; null when there is none.
    const TCell *Cell(int row, int column) const;

    TCellKind Kind(int row, int column) const;
    QString NumberFormat(int row, int column) const;
    QString AsText(int row, int column) const;
    QDateTime AsDate(int row, int column) const;

    // The same for a cell of this sheet.
    QString NumberFormat(const TCell &cell) const;
    QString AsText(const TCell &cell) const;
    // The date a number stands for in the workbook's date system; invalid for anything that is
    // not a number or lies outside the years 1900 (1904) to 9999.
    QDateTime AsDate(const TCell &cell) const;

    // Building (by the readers): cells in any order; a later cell at the same place replaces
    // an earlier one. Finish sorts them. The memory they take is charged to the scan budget.
    void AddCell(const TCell &cell);
    // Makes room for this many cells at once (a size the file announces, bounded by what its
    // bytes can hold), so that a large sheet is not copied as it grows; at most a million.
    void ReserveCells(size_t count);
    uint32_t AddLocalString(const QString &text);
    void SetLocalString(uint32_t index, const QString &text);
    void Finish();
    size_t CellCount() const { return m_cells.size(); }

    // Texts beside the cells, in the order the sheet holds them; a text that is empty or only
    // blanks is not kept. Charged to the scan budget like the cells.
    void AddStoryText(TSheetStory story, const QString &text);
    const std::vector<QString> &StoryTexts(TSheetStory story) const { return m_storyTexts[size_t(story)]; }

private:
    const QString &StringOf(const TCell &cell) const;

    QString m_name;
    std::shared_ptr<const TWorkbookShared> m_shared;
    std::vector<TCell> m_cells;
    std::vector<QString> m_localStrings;
    std::vector<QString> m_storyTexts[kSheetStoryCount];
    bool m_showFormulas = false;
    bool m_sorted = true;
    int m_firstRow = 0, m_lastRow = -1, m_firstColumn = 0, m_lastColumn = -1;
};

} // namespace qv
