#pragma once
// OpenDocument readers: text documents (".odt") and spreadsheets (".ods") are one reader that
// walks the content part's tree from a different content element.

#include "core/Documents/DocumentReader.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class QIODevice;

namespace qv {

class TSMXMLEngine;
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

// The OpenDocument reader, for packages and for their flat forms (the same XML as one file,
// an "office:document" root). Text gets the prologue, one item per paragraph or heading (all
// of its text in document order: spans, links, fields' shown results, spaces, tabs and line
// breaks as written, tracked deletions where they were made), one per picture (its reference
// in the package), an empty item after every table cell and row and after every drawing page,
// and the epilogue. What stands outside the body's flow goes to the stories: headers and
// footers of the master pages, footnotes and endnotes, comments, text boxes and shapes' text
// (those of a presentation's slides are its body), speaker notes and the document properties.
class TCustomOpenOfficeDocument : public TMSWBaseDocument {
public:
    // The package lies in memory for the length of a load; larger streams are refused.
    static constexpr qint64 kMaxPackageSize = 256 * 1024 * 1024;
    // A run of spaces written as one element counts at most this many.
    static constexpr int kMaxSpaceRun = 64;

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

    // Whether drawings in the body (frames, text boxes, shapes) are the body itself, as the
    // slides of a presentation are; otherwise their text is the text boxes story.
    bool m_drawingsAreBody = false;
    // Whether the master pages are read for headers and footers (a presentation's masters are
    // templates).
    bool m_readMasterPages = true;
    // The body is added in reading order and never looked at again.
    bool TakesTextInBlocks() const override { return true; }

private:
    void ReadPackage(QIODevice &stream, bool text);
    void ReadFlat(QByteArray bytes, bool text);
    void ReadContent(TSMXMLEngine &engine);
    // Parses the part (content.xml, or a flat file) and reads its body as it goes: each child
    // of the content element is walked as soon as it is closed and then freed, so that the tree
    // holds one of them at a time (a paragraph, a table, a slide), beside what precedes the
    // body (styles, master pages, properties). ReadContent then ends the walk.
    void ParseReadingBody(TSMXMLEngine &engine, QByteArray bytes, bool flat);
    // Before the first child of the content element is walked: the styles (RTF and HTML), the
    // content element entered.
    void BeginBody(TSMXMLEngine &engine);
    // Walks one child of the content element as the walk of the whole element would.
    void WalkBodyChild(TSMXMLItem *child);
    void ReadMasterPages(TSMXMLEngine &engine);
    void ReadStyles(TSMXMLItem *automaticStyles);
    void WriteStyles();
    void ReadTrackedChanges(TSMXMLItem *changes);
    // Walks the element and everything in it, writing to the story (empty: the body).
    void Walk(TSMXMLItem *content, const QString &story = QString());
    // The story an element's content belongs to when it differs from its parent's, or null.
    const char16_t *StoryOf(QStringView name, const TSMXMLItem *e) const;
    bool Enter(TSMXMLItem *e);
    void Leave(TSMXMLItem *e);
    void Emit(const QString &text);
    void AddWithSysChar(const QString &text, TSMWordSysChar sysChar);
    QString ParagraphText(const TSMXMLItem *paragraph, bool expandChanges);
    void ReadMeta(TSMXMLItem *meta, bool summary, bool story);

    QString m_rootElement = QStringLiteral("office:body");
    QString m_contentElement;
    // The story the walk writes to; empty: the body.
    QString m_story;
    // Paragraphs open in the walk.
    int m_paragraphDepth = 0;
    // Text deleted under change tracking, by change id, until the walk places it; the ids in
    // document order.
    QHash<QString, QString> m_deletions;
    QStringList m_deletionOrder;
    // The body read while its part is parsed: the content element once met, whether its walk
    // has begun, and whether it was entered.
    TSMXMLItem *m_bodyContent = nullptr;
    bool m_bodyBegun = false;
    bool m_bodyEntered = false;
    // Children of the body walked already but kept: in a flat file they hold the properties or
    // the master pages, which are read from the tree afterwards.
    std::unordered_set<const TSMXMLItem *> m_bodyWalked;
};

class TOpenOfficeTextDocument : public TCustomOpenOfficeDocument {
public:
    TOpenOfficeTextDocument() : TCustomOpenOfficeDocument(QStringLiteral("office:text")) {}
};

class TOpenOfficeSpreadsheet : public TCustomOpenOfficeDocument {
public:
    TOpenOfficeSpreadsheet() : TCustomOpenOfficeDocument(QStringLiteral("office:spreadsheet")) {}
};

// The slides of a presentation; the speaker notes of each slide (presentation:notes) are its
// notes story.
class TOpenOfficePresentation : public TCustomOpenOfficeDocument {
public:
    TOpenOfficePresentation() : TCustomOpenOfficeDocument(QStringLiteral("office:presentation"))
    {
        m_drawingsAreBody = true;
        m_readMasterPages = false;
    }
};

} // namespace qv
