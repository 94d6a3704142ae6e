#pragma once
// Excel 97-2003 (BIFF8) and Excel 5/95 (BIFF5/7) workbooks: the workbook stream of a
// compound file, read record by record. The globals (strings, formats, sheets, code page, date
// system) are read when the workbook is opened; a sheet's cell records when it is asked for.
//
// Every record is checked against its length and the stream's end; counts that claim more
// than the records hold are cut to what is there.

#include "core/Spreadsheet/SegmentedBytes.h"
#include "core/Spreadsheet/Workbook.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <vector>

namespace qv {

// A workbook saved with a password: its records are encrypted.
class EXlsEncryptedError : public EWorkbookError {
public:
    using EWorkbookError::EWorkbookError;
};

class TXlsWorkbook : public TWorkbookSource {
public:
    // Reads the compound file and the workbook globals; raises EWorkbookError (and
    // ECompoundFileError for a damaged compound file).
    explicit TXlsWorkbook(const QByteArray &file);
    // The same over a workbook stream taken out of its compound file already.
    static std::unique_ptr<TXlsWorkbook> FromWorkbookStream(const QByteArray &stream);
    // m_stream points into the object's own buffers.
    TXlsWorkbook(const TXlsWorkbook &) = delete;
    TXlsWorkbook &operator=(const TXlsWorkbook &) = delete;

    QStringList SheetNames() const override;
    std::shared_ptr<const TWorkbookShared> Shared() const override { return m_shared; }
    void ReadSheet(int index, TWorksheet &sheet) const override;
    std::vector<TPropertyText> Properties() const override;

    // Property-set streams larger than this are not read.
    static constexpr qint64 kMaxPropertySetBytes = 4 * 1024 * 1024;

    // The BIFF version of the stream: 5 (Excel 5/95) or 8 (Excel 97-2003).
    int BiffVersion() const { return m_biff; }
    int CodePage() const { return m_codePage; }

private:
    TXlsWorkbook() = default;

    struct TSheetEntry {
        QString name;
        QByteArray rawName; // BIFF5: decoded once the code page is known
        uint32_t offset = 0;
    };
    void ReadGlobals();
    QString DecodeBytes(QByteArrayView bytes) const;

    // The workbook stream: the runs of its sectors in m_file, or (a stream given whole, or one
    // in very many pieces) m_copy.
    QByteArray m_file;
    QByteArray m_copy;
    TSegmentedBytes m_stream;
    int m_biff = 8;
    int m_codePage = 1252;
    std::vector<TSheetEntry> m_sheets;
    QByteArray m_summaryInformation;
    QByteArray m_documentSummaryInformation;
    mutable qsizetype m_sheetBytesRead = 0; // by all ReadSheet calls together
    std::shared_ptr<TWorkbookShared> m_shared = std::make_shared<TWorkbookShared>();
};

} // namespace qv
