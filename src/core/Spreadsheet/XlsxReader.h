#pragma once
// Office Open XML workbooks (".xlsx", ".xlsm"): the package's content types and relationships
// lead to the workbook part, its sheets, shared strings and styles. Every part is parsed as a
// stream while it is inflated (ZipPartStream.h), so no part is held whole in memory.

#include "core/Documents/ZipContainer.h"
#include "core/Spreadsheet/Workbook.h"

#include <QHash>
#include <QStringList>

#include <vector>

class QXmlStreamReader;

namespace qv {

class TXlsxWorkbook : public TWorkbookSource {
public:
    // Reads the package's directory and the workbook's shared parts; raises EWorkbookError
    // (and EZipFileError for a damaged package).
    explicit TXlsxWorkbook(const QByteArray &file);

    QStringList SheetNames() const override;
    std::shared_ptr<const TWorkbookShared> Shared() const override { return m_shared; }
    void ReadSheet(int index, TWorksheet &sheet) const override;
    std::vector<TPropertyText> Properties() const override;
    QString Incomplete() const override { return m_zip.Truncated(); }

    // The part name a relationship target stands for: absolute targets ("/xl/x.xml") from
    // the package root, others from the folder of the source part; "." and ".." resolved.
    static QString ResolveTarget(const QString &sourcePart, const QString &target);

private:
    struct TSheetEntry {
        QString name;
        QString part;
    };
    struct TRelationship {
        QString type;
        QString target; // a part name
    };

    // The index of a member by part name, without regard to case; -1 if none.
    int MemberIndex(const QString &part) const;
    // Parses a part with handler called at every start element; false when there is no such
    // part. Raises EWorkbookError for markup that is not well-formed.
    template <typename Handler> bool ParsePart(const QString &part, Handler &&handler) const;
    // The same for the large parts (sheets, shared strings), read with the tolerant scanner of
    // XmlScanner.h: no failure for markup that is not well-formed.
    template <typename Handler> bool ScanPart(const QString &part, Handler &&handler) const;
    QHash<QString, TRelationship> ReadRelationships(const QString &part) const;
    QString FindWorkbookPart() const;
    void ReadWorkbook(const QString &part);
    void ReadStyles(const QString &part);
    void ReadSharedStrings(const QString &part);
    // A sheet's comments, threaded comments and the text of its drawings.
    void ReadSheetStories(const QString &part, TWorksheet &sheet) const;

    TZipArchive m_zip;
    QHash<QString, int> m_members; // lower-case part name → member index
    std::vector<TSheetEntry> m_sheets;
    std::shared_ptr<TWorkbookShared> m_shared;
};

// The "_xHHHH_" escapes of Office Open XML strings replaced by their characters.
QString DecodeXmlEscapes(const QString &text);

} // namespace qv
