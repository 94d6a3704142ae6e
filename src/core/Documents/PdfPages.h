#pragma once
// The pages of a PDF document as text: a page's content stream run for its glyphs, the lines
// of words laid out of them as positioned text items, and the page text joined from the items.

#include "core/Documents/PdfContentText.h"
#include "core/Documents/PdfImages.h"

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

class TSMPDFPages {
public:
    explicit TSMPDFPages(TSMPDFFonts &fonts) : m_fonts(fonts) {}
    int Count() const { return int(m_pages.size()); }
    TSMPDFPage *AddPage();
    TSMPDFPage *GetPage(int i) const { return i >= 0 && i < Count() ? m_pages[size_t(i)].get() : nullptr; }
    void Clear()
    {
        m_pages.clear();
        m_textFonts.Clear();
        m_expected = 0;
    }
    // Adds one page and fills its items from the content and the media box values: one item
    // per line of text, fonts taken from the font list by name.
    void ParseContents(const QByteArray &strContent, const QByteArray &strMediaBox);
    // The same with the page's resources, their fonts and forms followed through the resolver.
    void ParseContents(const QByteArray &strContent, const QByteArray &strMediaBox,
                       const TPdfValue &resources, TPdfResolver &resolver);
    // Frees the page's items (its text was taken) and gives back what they were charged.
    void ReleaseItems(TSMPDFPage &Page);
    // Every page's text, each after CR LF, a rule of dashes and CR LF.
    QString PlainText() const;
    // The text recognition of the pages that are scanned images (little or no text of their
    // own): their images' recognised lines are the page's text.
    const TPdfPageRecognition &Recognition() const { return m_recognition; }
    // The pages the document says it has (its page tree's first /Count), for the progress of
    // its reading; the first count given holds.
    void ExpectPages(qint64 Pages)
    {
        if (m_expected == 0 && Pages > 0)
            m_expected = Pages;
    }

private:
    void Parse(const QByteArray &strContent, const QByteArray &strMediaBox, const TPdfValue &resources,
               TPdfResolver *resolver);
    void AddRecognisedText(TSMPDFPage &page, const TPdfContentText &drawn, TPdfResolver &resolver);

    TSMPDFFonts &m_fonts;
    TPdfTextFontCache m_textFonts;
    std::vector<std::unique_ptr<TSMPDFPage>> m_pages;
    TPdfPageRecognition m_recognition;
    int m_parsed = 0; // pages parsed, for the page numbers of what recognition notes
    qint64 m_expected = 0;
};

} // namespace qv
