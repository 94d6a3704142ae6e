#pragma once
// A workbook read for its cells: Excel 97-2003 (BIFF8) and Excel 5/95 (BIFF5/7) workbooks in
// a compound file, and Office Open XML workbooks in a ZIP package. The format is told by the
// first bytes, whatever the file is called. The workbook and its shared tables are read when
// it is loaded; each worksheet is read when it is asked for, so only one is held at a time.
//
// Everything read is charged to the scan budget (core/Scan/ScanBudget.h); every failure is an
// EWorkbookError (or EBudgetExceeded) with its reason.

#include "core/Common/Errors.h"
#include "core/Documents/PropertySet.h"
#include "core/Spreadsheet/Worksheet.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

class QIODevice;

namespace qv {

class EWorkbookError : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};

// The largest workbook file read; larger ones fail before anything is read.
inline constexpr qint64 kMaxWorkbookBytes = 256 * 1024 * 1024;

// What a format's reader offers the workbook.
class TWorkbookSource {
public:
    virtual ~TWorkbookSource() = default;
    virtual QStringList SheetNames() const = 0;
    virtual std::shared_ptr<const TWorkbookShared> Shared() const = 0;
    // Reads the cells of sheet index into sheet (which is empty and named), and the texts
    // beside them (comments, shapes, header and footer).
    virtual void ReadSheet(int index, TWorksheet &sheet) const = 0;
    // The workbook's document properties that hold text, read when asked for.
    virtual std::vector<TPropertyText> Properties() const = 0;
    // Why the file could not be read whole (a package cut short); empty when it could.
    virtual QString Incomplete() const { return {}; }
};

class TWorkbook {
public:
    TWorkbook();
    ~TWorkbook();
    TWorkbook(const TWorkbook &) = delete;
    TWorkbook &operator=(const TWorkbook &) = delete;

    // Reads the stream from position 0 to its end.
    void LoadFromStream(QIODevice &stream);
    void LoadFromBytes(const QByteArray &bytes);

    // The worksheets in the workbook's order (chart and macro sheets are not among them).
    int WorksheetCount() const;
    QString WorksheetName(int index) const;
    // Reads one worksheet; raises EWorkbookError when it is damaged beyond reading.
    std::unique_ptr<TWorksheet> Worksheet(int index) const;
    // The document properties that hold text (title, author, company, custom properties, ...),
    // in the order the file keeps them; a damaged property part or stream gives what it holds.
    std::vector<TPropertyText> Properties() const;
    // Why the workbook could not be read whole (a package cut short: the members its local
    // headers reach are read); empty when it could.
    QString Incomplete() const { return m_source ? m_source->Incomplete() : QString(); }

private:
    std::unique_ptr<TWorkbookSource> m_source;
    QStringList m_names;
};

} // namespace qv
