/*
 * Turns a page's content stream into positioned text items and joins the items into the page's
 * text. Parse adds a page, runs the content for its lines of words, repairs words broken by a
 * hyphen and stores one item for a line that is not blank; a page with images and few letters then
 * gets recognised lines below its own. Items are charged to the scan budget as they are added and
 * ReleaseItems gives the charge back, so PlainText has to be taken before that. The font cache is
 * shared by the pages until Clear.
 */
#include "core/Documents/PdfPages.h"

#include "core/Documents/PdfFonts.h"
#include "core/Documents/PdfGlyphTables.h"
#include "core/Documents/PdfSyntax.h"
#include "core/Scan/FileProgress.h"
#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include <QSet>

#include <cmath>

namespace qv {

using namespace pdf;

// Charges the size of a text item whatever the type, which lets ReleaseItems work out the refund
// from the item count alone.
TSMPDFItem *TSMPDFItems::AddItem(TSMPDFItemType ItemType)
{
    std::unique_ptr<TSMPDFItem> item;
    if (ItemType == itText)
        item = std::make_unique<TSMPDFItemText>();
    else
        item = std::make_unique<TSMPDFItem>();
    item->ItemType = ItemType;
    // Every item stays until the document is read: a page of millions of them is charged.
    TScanBudgetScope::ChargeMemory(qint64(sizeof(TSMPDFItemText)) + kStringOverheadBytes);
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

QString TSMPDFPage::PlainText() const
{
    QString out;
    const TSMPDFItem *previous = nullptr;
    for (int i = 0; i < Items.Count(); ++i) {
        const TSMPDFItem *item = Items.GetItem(i);
        if (item->ItemType != itText)
            continue;
        // The cast holds because AddItem builds a TSMPDFItemText for itText.
        const auto *text = static_cast<const TSMPDFItemText *>(item);
        if (!out.isEmpty() && previous) {
            // Tops of 100 and 104 are one line, joined by a blank; 100 and 106 are two lines. The
            // absolute value makes a jump up the page a new line too.
            if (std::fabs(text->Top - previous->Top) > 5)
                out += QStringLiteral("\r\n");
            else if (!text->IsContinueBlock)
                out += u' ';
        }
        out += text->Text;
        previous = item;
    }
    return out;
}

void TSMPDFPages::ReleaseItems(TSMPDFPage &Page)
{
    // Counted before Clear, which sets the count to zero.
    const qint64 bytes = qint64(Page.Items.Count()) * (qint64(sizeof(TSMPDFItemText)) + kStringOverheadBytes);
    Page.Items.Clear();
    TScanBudgetScope::ReleaseMemory(bytes);
}

TSMPDFPage *TSMPDFPages::AddPage()
{
    m_pages.push_back(std::make_unique<TSMPDFPage>());
    return m_pages.back().get();
}

QString TSMPDFPages::PlainText() const
{
    QString out;
    for (const auto &p : m_pages)
        out += QStringLiteral("\r\n--------------------\r\n") + p->PlainText();
    return out;
}

namespace {

// A word broken at the end of a line with a hyphen is read whole: the rest of it moves up from
// the next line (only letters: a number broken over lines stays two numbers).
void JoinHyphenated(std::vector<TPdfTextLine> &lines)
{
    // Written as i + 1 so that an empty list ends at once; its unsigned size less one would wrap.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        QString &a = lines[i].Text;
        while (!a.isEmpty() && a.back().isSpace())
            a.chop(1);
        QString &b = lines[i + 1].Text;
        // "exam-" before "ple text" becomes "example" and "text". A capital or a digit after the
        // hyphen leaves both lines alone, and so does a hyphen with no letter before it.
        if (a.size() < 2 || b.isEmpty() || !(a.back() == u'-' || a.back() == QChar(0x00AD)) ||
            !a[a.size() - 2].isLetter() || !b[0].isLower())
            continue;
        qsizetype end = 0;
        while (end < b.size() && !b[end].isSpace())
            ++end;
        a.chop(1);
        a += QStringView(b).first(end);
        while (end < b.size() && b[end].isSpace())
            ++end;
        // A line emptied here stays in the list; Parse skips it when it makes the items.
        b.remove(0, end);
    }
}

} // namespace

void TSMPDFPages::ParseContents(const QByteArray &strContent, const QByteArray &strMediaBox)
{
    Parse(strContent, strMediaBox, TPdfValue(), nullptr);
}

void TSMPDFPages::ParseContents(const QByteArray &strContent, const QByteArray &strMediaBox,
                                const TPdfValue &resources, TPdfResolver &resolver)
{
    Parse(strContent, strMediaBox, resources, &resolver);
}

void TSMPDFPages::Parse(const QByteArray &strContent, const QByteArray &strMediaBox,
                        const TPdfValue &resources, TPdfResolver *resolver)
{
    TSMPDFPage *page = AddPage();
    {
        QByteArray box = strMediaBox;
        const qsizetype open = box.indexOf('['), close = box.indexOf(']');
        if (open >= 0)
            box = box.mid(open + 1, close > open ? close - open - 1 : -1);
        const QList<QByteArray> parts = Trimmed(box).simplified().split(' ');
        int *fields[] = {&page->Left, &page->Top, &page->Width, &page->Height};
        // "[0 0 612 792]" sets Width to 612 and Height to 792. A part that gives no integer in
        // range keeps the page's default.
        for (int k = 0; k < 4 && k < parts.size(); ++k)
            if (auto v = ToInteger(parts[k]); v && *v >= INT_MIN && *v <= INT_MAX)
                *fields[k] = int(*v);
    }
    // The content up to an "endstream" that stands as a word of its own.
    QByteArray content = strContent;
    for (qsizetype at = content.indexOf("endstream"); at >= 0; at = content.indexOf("endstream", at + 9))
        if ((at == 0 || IsWhite(content[at - 1])) && (at + 9 >= content.size() || IsWhite(content[at + 9]))) {
            content.truncate(at);
            break;
        }
    TPdfTextLayout layout;
    TPdfContentText runner(resolver, &m_fonts, m_textFonts, layout);
    runner.Run(content, resources);
    std::vector<TPdfTextLine> lines = layout.Lines();
    JoinHyphenated(lines);
    for (const TPdfTextLine &line : lines) {
        QString text = line.Text;
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        if (text.isEmpty())
            continue;
        auto *item = static_cast<TSMPDFItemText *>(page->Items.AddItem(itText));
        item->Text = text;
        item->Left = line.X;
        // PDF heights grow upwards from the bottom, Top grows downwards: with Height 792 a line at
        // Y 700 gets Top 92.
        item->Top = page->Height - line.Y;
        item->FontName = line.FontName;
        // Bounded before the cast, since converting a double outside the range of int is
        // undefined.
        item->FontSize = int(qBound(-1e6, std::round(line.FontSize), 1e6));
    }
    // Raised before recognition, which uses it as the number of this page, counted from 1.
    ++m_parsed;
    if (resolver && (!runner.Images().empty() || !runner.InlineImages().empty()))
        AddRecognisedText(*page, runner, *resolver);
}

void TSMPDFPages::AddRecognisedText(TSMPDFPage &page, const TPdfContentText &drawn, TPdfResolver &resolver)
{
    // Only a page that is a scan: one with text of its own is read as its text says.
    int letters = 0;
    // Recognised lines are placed below the lowest item the page already has.
    double top = 0;
    for (int i = 0; i < page.Items.Count(); ++i) {
        const TSMPDFItem *item = page.Items.GetItem(i);
        if (item->ItemType != itText)
            continue;
        for (const QChar c : static_cast<const TSMPDFItemText *>(item)->Text)
            letters += c.isLetterOrNumber() ? 1 : 0;
        top = qMax(top, item->Top);
    }
    if (letters >= kMaxLettersOfAScannedPage)
        return;
    // The page's share of the document's progress (the pages before it were read).
    const TFileProgressPart part(m_parsed - 1, qMax<qint64>(m_expected, m_parsed));
    for (const QString &line : m_recognition.Read(drawn.Images(), drawn.ImagePlacements(),
                                                  drawn.InlineImages(), resolver, m_parsed)) {
        auto *item = static_cast<TSMPDFItemText *>(page.Items.AddItem(itText));
        item->Text = line;
        // Ten is more than the 5 that PlainText allows within one line.
        top += 10; // a line of its own
        item->Top = top;
    }
}

} // namespace qv
