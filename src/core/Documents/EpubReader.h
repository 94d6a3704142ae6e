#pragma once
// The reader of EPUB publications (".epub"): the OCF container names the package document,
// whose manifest and spine give the content documents in reading order.

#include "core/Common/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv {

class TEpubBook {
public:
    // Spines longer than this are read up to it.
    static constexpr int kMaxSpineItems = 65536;
    // The package lies in memory for the length of a load; larger ones are refused.
    static constexpr qint64 kMaxPackageSize = 256 * 1024 * 1024;

    // Reads the publication from the bytes of its ZIP container: META-INF/container.xml, the
    // first package document (".opf") it names, and every XHTML or HTML content document the
    // spine lists, in spine order, each handed to OnDocument with its path in the container and
    // its markup as text, one at a time (a spine entry whose manifest item is missing, of another
    // media type, or outside the container is left out). Throws EDocumentError for a container
    // that is not ZIP, or that names no package document that is there. Every part is inflated
    // under the scan budget.
    using TDocumentEvent = std::function<void(const QString &path, const QString &markup)>;
    void Load(const QByteArray &container, const TDocumentEvent &OnDocument);
    // Why the last load read only part of the publication (a container cut short); empty when
    // it read all of it.
    const QString &Incomplete() const { return m_incomplete; }

    // The navigation document of the last load (the manifest item with the "nav" property) as
    // markup, unless the spine lists it (then it was handed out as a content document); empty
    // when there is none.
    const QString &NavigationMarkup() const { return m_navigationMarkup; }
    // Without such a document: the labels of the NCX table of contents (its title, authors and
    // the label of every navigation point, in document order).
    const QStringList &NavigationLabels() const { return m_navigationLabels; }
    // The texts of the package's metadata (title, creators, subject, description, publisher,
    // rights, identifiers and every other element's text; the content of a named meta
    // element), one per element, in document order.
    const QStringList &Metadata() const { return m_metadata; }
    // At most this many metadata texts and navigation labels are kept.
    static constexpr int kMaxTexts = 65536;

    // A manifest reference (a relative URL) resolved against the folder of the package
    // document ("OEBPS/content.opf"): percent-escapes decoded, the fragment dropped, "." and
    // ".." segments applied. Empty when it leaves the container or is not a relative path.
    static QString ResolveReference(const QString &packagePath, const QString &href);

private:
    QString m_incomplete;
    QString m_navigationMarkup;
    QStringList m_navigationLabels;
    QStringList m_metadata;
};

} // namespace qv
