#pragma once
// The PDF reader: cross-reference data, object access, streams and their filters, the
// standard security handler, the page tree and the document information; one item of Text
// per page, between the prologue and the epilogue.

#include "core/Documents/DocumentReader.h"
#include "core/Documents/PdfFonts.h"
#include "core/Documents/PdfKeywordFinder.h"
#include "core/Documents/PdfObjectSource.h"
#include "core/Documents/PdfPages.h"
#include "core/Documents/PdfSecurity.h"
#include "core/Documents/PdfStories.h"
#include "core/Documents/PdfXref.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <map>
#include <memory>
#include <vector>

namespace qv {

class TSMPDFReader : public TMSWBaseDocument, public TSMPDFObjectSource {
public:
    TSMPDFReader();

    void ClearDocument() override;
    void LoadFromStream(QIODevice &stream) override;
    void LoadFromFile(const QString &aFileName) override;

    const TSMPDFXRefList &XRefs() const { return m_xrefs; }
    TSMPDFFonts &Fonts() { return m_fonts; }
    TSMPDFPages &Pages() { return m_pages; }
    // Whether Text holds text recognised in a scanned page: from the first such page on, the body
    // is recognised text (the text before it was handed on first, as read).
    bool TextIsRecognised() const { return m_textIsRecognised; }
    const TSMWordSummaryInformation &SummaryInformation() const { return m_summary; }
    const TSMPDFEncryption *Encryption() const { return m_encryption.get(); }

    QByteArray DocID;
    QByteArray Version = "1.0";
    QByteArray Password;
    int StartCrossRef = 0;
    QByteArray RootTag, InfoTag, EncryptTag;

    // Loads the document from bytes in memory (what LoadFromStream reads).
    void LoadFromBytes(const QByteArray &bytes);

    QByteArray FetchObject(int N) override;
    QByteArray DecodeObjectStream(const QByteArray &T, int N) override;

    // The largest file the reader takes.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 30;
    // How deep page trees, content arrays and object streams are followed.
    static constexpr int kMaxDepth = 500;

protected:
    // Pages are added in order as they are read and never looked at again.
    bool TakesTextInBlocks() const override { return true; }

private:
    void ReadSection(qint64 offset, bool first);
    void ReadXRefTable(QByteArrayView body);
    void ReadXRefStream(const QByteArray &objText);
    // The finder of a keyword in the document, made on first use.
    TKeywordFinder &Finder(const char *lowerKeyword, bool caseSensitive = false);
    // The value of a key within [from, to) of the document, as ValueOf gives it.
    QByteArray KeyValue(qsizetype from, qsizetype to, const char *lowerKey);
    // Where the value after a keyword that ends at from stops, as for ValueAfterKeyword:
    // the first of the section ends after it, else to.
    qsizetype SectionEnd(qsizetype from, qsizetype to);
    void SetupEncryption();
    void WalkTree(const QByteArray &text, int depth, const QByteArray &inheritedResources,
                  const QByteArray &inheritedMediaBox);
    // pageNumber: the page's object number (0 when it is not known).
    void ProcessPage(const QByteArray &page, const QByteArray &inheritedResources,
                     const QByteArray &inheritedMediaBox, int pageNumber);
    // Form field values, outline titles, the document information and the XMP metadata, each
    // filed as its story.
    void ReadStories();
    // A string of object N decrypted (as it stands when the document is not encrypted).
    QByteArray DecryptString(int N, const QByteArray &bytes);
    void ReadInformation();
    QString InformationString(const QByteArray &info, const char *key, int infoNumber);
    qint64 StreamNumber(const QByteArray &dict, const char *lowerKey);
    // Takes the entry by value: fetching the object stream may rebuild the list.
    QByteArray FetchCompressed(int N, TSMPDFXRef x, int depth);
    QByteArray FetchAt(int N, int depth);
    void BuildOffsetIndex();
    // A stream held more than the limit lets a reader inflate: the rest is not read, and said.
    void NoteStreamCut(qint64 limit);
    // Rebuilds the cross-reference from the "N G obj" headers of the file (once per load).
    void Rebuild();
    bool HeaderAt(qint64 offset, int N) const;

    struct TObjectStream {
        QByteArray Data;
        std::vector<std::pair<int, qint64>> Entries; // object number, offset from /First
        qint64 First = 0;
    };

    QByteArray m_data;
    TSMPDFXRefList m_xrefs;
    TSMPDFFonts m_fonts;
    TSMPDFPages m_pages{m_fonts};
    bool m_textIsRecognised = false;
    TSMWordSummaryInformation m_summary;
    std::unique_ptr<TSMPDFEncryption> m_encryption;
    std::unique_ptr<TPdfStoryReader> m_annotations; // while the pages are walked
    TOffsetSet m_offsets;                           // every uncompressed object's offset
    bool m_offsetsBuilt = false;
    std::map<QByteArray, std::unique_ptr<TKeywordFinder>> m_finders;
    QSet<qsizetype> m_xrefStreamsRead; // by the position of their "stream" keyword
    QHash<int, std::shared_ptr<TObjectStream>> m_objectStreams;
    QSet<int> m_visitedTree;
    qint64 m_nextSection = -1;
    bool m_rebuilt = false;
};

} // namespace qv
