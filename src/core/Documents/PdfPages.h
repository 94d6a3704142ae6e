#pragma once
// The pages of a PDF document as text: a page's content stream cut into tokens and operator
// lines, the positioned text items made of them, and the page text joined from the items.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qv {

class TSMPDFFont;
class TSMPDFFonts;

enum TSMPDFItemType { itUnknown, itText, itImage, itLine };

class TSMPDFItem {
public:
    virtual ~TSMPDFItem() = default;
    TSMPDFItemType ItemType = itUnknown;
    QByteArray FontName;
    int FontSize = 0;
    double Left = 0;
    double Top = 0;
};

class TSMPDFItemText : public TSMPDFItem {
public:
    QString Text;
    bool IsContinueBlock = false;
};

class TSMPDFItems {
public:
    int Count() const { return int(m_items.size()); }
    TSMPDFItem *AddItem(TSMPDFItemType ItemType);
    TSMPDFItem *GetItem(int i) const { return i >= 0 && i < Count() ? m_items[size_t(i)].get() : nullptr; }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TSMPDFItem>> m_items;
};

class TSMPDFPage {
public:
    TSMPDFItems Items;
    int Left = 0;
    int Top = 0;
    int Width = 1224;
    int Height = 792;
    // The items' texts in content order: CR LF where the top moves by more than 5, nothing
    // before a continuation of a text block, else one blank.
    QString PlainText() const;
};

// Operand lines of a content stream, each ending with its operator.
class TSMWTagValues {
public:
    QList<QByteArray> Lines;
    // From the first line ending in tag, the text before it, trimmed.
    QByteArray GetValue(const QByteArray &tag, bool CaseSensitive) const;
    // The operands of every text-showing line (Tj, TJ, ' and "), joined.
    QByteArray GetAllTextTags() const;
    void RemoveEmptyStrings();
};

class TSMPDFPages {
public:
    explicit TSMPDFPages(TSMPDFFonts &fonts) : m_fonts(fonts) {}
    int Count() const { return int(m_pages.size()); }
    TSMPDFPage *AddPage();
    TSMPDFPage *GetPage(int i) const { return i >= 0 && i < Count() ? m_pages[size_t(i)].get() : nullptr; }
    void Clear() { m_pages.clear(); }
    // Adds one page and fills its items from the content and the media box values.
    void ParseContents(const QByteArray &strContent, const QByteArray &strMediaBox);
    // Every page's text, each after CR LF, a rule of dashes and CR LF.
    QString PlainText() const;

    // The text of an item's strings (the operands of its text-showing lines) in a font.
    static QString DecodeItemText(const QByteArray &tags, TSMPDFFont *font, bool AddSpace);

private:
    TSMPDFFonts &m_fonts;
    std::vector<std::unique_ptr<TSMPDFPage>> m_pages;
};

} // namespace qv
