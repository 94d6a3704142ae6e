#pragma once
// The reader of Word binary documents: Word 97 to 2003 files (a compound file whose
// "WordDocument" stream holds the text and whose table stream holds the piece table), and the
// older Word 6 / 95 and Word 2 layouts.

#include "core/Documents/WordDocumentBase.h"
#include "core/Documents/WordFib.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

namespace qv {

class CompoundFile;
class TWordSpecialCharacters;

// One piece of the document's text: where its characters lie in the main stream.
struct TPieceDescriptor {
    uint8_t Para = 0;
    uint8_t fn = 0;
    uint32_t fc = 0; // bit 30 set: 8-bit characters at (fc without the bit) / 2
    uint16_t prm = 0;
};

using TGetDefaultLanguageEvent = std::function<void(TMSWBaseDocument *sender, uint16_t &docLang)>;

class TMSWordDocument : public TMSCustomWordDocument {
public:
    // The file lies in memory while it is read; larger streams are refused.
    static constexpr qint64 kMaxDocumentSize = 256 * 1024 * 1024;
    // Piece lists longer than this are not read: the whole text is taken as one piece.
    static constexpr int kMaxPieces = 500;
    // Property modifiers before the piece list are kept up to this many bytes each.
    static constexpr int kMaxModifierBytes = 32768;

    TMSWordDocument();
    ~TMSWordDocument() override;

    TFIB FIB;
    // The layout family of the last document read: 8 (Word 97 and later), 0, 5, 6, 7 (Word 6 /
    // 95) or 2 (Word 2).
    int DocVersion = 0;
    TGetDefaultLanguageEvent OnGetDefaultLanguage;

    void ClearDocument() override;
    // Converts the special characters and fields of a text before it joins the list.
    void AddText(const QString &aText, TWideStrings &list) override;
    // Reads the stream's whole content: a compound file, or else a bare main stream.
    void LoadFromStream(QIODevice &stream) override;
    // A compound file, or a bare main stream with one of the Word magic numbers; anything else
    // raises "File %s is not valid MS Word document".
    void LoadFromFile(const QString &aFileName) override;
    bool IsPasswordProtected() override { return FIB.fEncrypted(); }
    bool IsFarEastDocument() const { return FIB.fFarEast(); }
    bool IsUseTableStream() const { return FIB.fWhichTblStm(); }

    // The code page of a language identifier; 0 for the system's ANSI code page.
    static int CodePageOfLanguage(uint16_t lid);
    // The code page the document's 8-bit text is read with (never 0).
    int DocumentCodePage();

    // The piece table of the last load.
    const QList<uint32_t> &PiecePositions() const { return m_positions; }
    const QList<TPieceDescriptor> &Pieces() const { return m_pieces; }
    const QList<QByteArray> &PropertyModifiers() const { return m_modifiers; }

private:
    void ReadCompoundFile(const CompoundFile &cfb);
    void ReadMainStream(QByteArrayView main, const QByteArray *table);
    void ReadPieceTable(const QByteArray &table);
    QString BuildBody(QByteArrayView main, int codePage);
    // The stories after the body when they are not among the pieces: 8-bit text read on from
    // where the body ends.
    void ReadSubDocuments(QByteArrayView main, qint64 position, int codePage);
    // The stories after the body within the document's text, by the FIB's counts.
    void FileSubDocuments(const QString &all, QByteArrayView main, const QByteArray *table, int codePage);
    void ReadMacros(const CompoundFile &cfb, int storage);
    void ReadPropertySets(const CompoundFile &cfb, int id, const QString &name);

    QList<uint32_t> m_positions;
    QList<TPieceDescriptor> m_pieces;
    QList<QByteArray> m_modifiers;
    std::unique_ptr<TWordSpecialCharacters> m_special; // the field state of the last AddText
};

} // namespace qv
