#pragma once
// OpenDocument readers: text documents (".odt") and spreadsheets (".ods") are one reader that
// walks the content part's tree from a different content element.

#include "core/Documents/DocumentReader.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace qv {

class TSMXMLItem;

enum class TOOAlignment { Left, Right, Centre };

// The font of a text style.
struct TOOFont {
    int Size = 10;             // points; a style that names no size keeps this
    uint32_t Color = 0x000000; // 0xRRGGBB
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

// An automatic style of the content part.
class TOOStyle {
public:
    virtual ~TOOStyle() = default;
    QString StyleName;
    QString StyleFamily;
    QString StyleParent;
};

class TOOStyleText : public TOOStyle {
public:
    TOOFont TextFont;
    uint32_t Color = 0xFFFFFF; // background, 0xRRGGBB
    TOOAlignment Alignment = TOOAlignment::Left;
};

struct TOOClipRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TOOClipRect &) const = default;
};

class TOOStyleGraphic : public TOOStyle {
public:
    TOOClipRect ClipRect;
};

class TOOStyleNumList : public TOOStyle {
public:
    QString NumPrefix;
    QString NumSufix;
    QString NumFormat;
    int SpaceBefore = 0;
    QChar BulletChar = QChar(7);
};

// The styles of one document; owns them.
class TOOStyles {
public:
    int Count() const { return int(m_items.size()); }
    TOOStyle *Item(int index) const { return m_items.at(size_t(index)).get(); }
    TOOStyle *Add(std::unique_ptr<TOOStyle> style);
    void Clear() { m_items.clear(); }
    // The first style whose name equals styleName exactly, or null.
    TOOStyle *FindByStyleName(const QString &styleName) const;

private:
    std::vector<std::unique_ptr<TOOStyle>> m_items;
};

// The OpenDocument reader. Text gets the prologue, one item per paragraph, link and span (the
// text up to the element's first child), one per picture (its reference in the package), an
// empty item after every table cell and row and after every drawing page, and the epilogue.
class TCustomOpenOfficeDocument : public TMSWBaseDocument {
public:
    // The package lies in memory for the length of a load; larger streams are refused.
    static constexpr qint64 kMaxPackageSize = 256 * 1024 * 1024;

    TSMWordSummaryInformation SummaryInformation;
    TOOStyles Styles;

    QString RootElement() const { return m_rootElement; }
    QString ContentElement() const { return m_contentElement; }

    void ClearDocument() override;
    void LoadFromStream(QIODevice &stream) override;
    void LoadFromFile(const QString &aFileName) override;

    // The whole minutes of an editing duration such as "PT1H2M30S"; 0 unless it begins "PT".
    static int32_t EditingMinutes(const QString &duration);

protected:
    explicit TCustomOpenOfficeDocument(const QString &contentElement);

private:
    void ReadContent(const QByteArray &bytes);
    void ReadStyles(TSMXMLItem *automaticStyles);
    void WriteStyles();
    void Walk(TSMXMLItem *content);
    void Enter(TSMXMLItem *e);
    void Leave(TSMXMLItem *e);
    void AddWithSysChar(const QString &text, TSMWordSysChar sysChar);
    void ReadMeta(const QByteArray &bytes);

    QString m_rootElement = QStringLiteral("office:body");
    QString m_contentElement;

protected:
    // Elements of this name are not walked, nor anything inside them; none when empty.
    QString m_skippedElement;
};

class TOpenOfficeTextDocument : public TCustomOpenOfficeDocument {
public:
    TOpenOfficeTextDocument() : TCustomOpenOfficeDocument(QStringLiteral("office:text")) {}
};

class TOpenOfficeSpreadsheet : public TCustomOpenOfficeDocument {
public:
    TOpenOfficeSpreadsheet() : TCustomOpenOfficeDocument(QStringLiteral("office:spreadsheet")) {}
};

// The slides of a presentation; the speaker notes of each slide (presentation:notes) are left
// out with everything in them.
class TOpenOfficePresentation : public TCustomOpenOfficeDocument {
public:
    TOpenOfficePresentation() : TCustomOpenOfficeDocument(QStringLiteral("office:presentation"))
    {
        m_skippedElement = QStringLiteral("presentation:notes");
    }
};

} // namespace qv
