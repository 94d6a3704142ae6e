#pragma once
// The texts of a PDF beyond its pages' content: annotation contents (plain and rich text), form
// field values, outline (bookmark) titles and the XMP metadata's text values. Every walk is
// bounded in depth and count and safe against objects that refer back to themselves.

#include "core/Documents/PdfObjects.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv {

class TPdfStoryReader {
public:
    // decrypt turns a string found in object N into its plain bytes (the identity for a
    // document that is not encrypted).
    using TDecrypt = std::function<QByteArray(int N, const QByteArray &bytes)>;
    TPdfStoryReader(TPdfResolver &resolver, TDecrypt decrypt);

    // The annotations of a page (object pageNumber, 0 when unknown): their /Contents, and their
    // /RC rich text stripped of markup where it says more.
    QStringList Annotations(const TPdfValue &page, int pageNumber);
    // The values of the interactive form's fields: text values, and the shown text of the
    // options chosen in choice fields.
    QStringList FormFields(const TPdfValue &catalog, int catalogNumber);
    // The outline's titles in order, children after their parent.
    QStringList Outline(const TPdfValue &catalog, int catalogNumber);

    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxItems = 100000;

private:
    QString Text(const TPdfValue &v, int owner);
    // Resolves v; owner becomes the number of the object it names when it is a reference.
    TPdfValue Follow(const TPdfValue &v, int &owner);
    void Field(const TPdfValue &v, int owner, int depth, QStringList &out);

    TPdfResolver &m_resolver;
    TDecrypt m_decrypt;
    QSet<int> m_seen;
    int m_items = 0;
};

// The text values of an XMP packet: titles, descriptions, creators, subjects, keywords, rights,
// the producing and creating tools (elements or attributes), each once, in document order.
QStringList XmpTexts(const QByteArray &xmp);

// Text of rich text (XHTML) with its markup taken off, block ends as line breaks.
QString StripMarkup(const QString &xml);

} // namespace qv
