#pragma once
// The base every document reader derives from: its options, events and text lists, the
// wide-string list the readers deliver their text in, and the document properties record.

#include "core/Common/Errors.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace qv {

// Raised by TWideStrings::Insert for an index outside 0..Count.
class EWideStringsError : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};

// Raised by LoadFromFile when the file does not exist.
class EFileNotFoundError : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};

// An ordered list of UTF-16 strings; every item is an owned copy of what was added.
class TWideStrings {
public:
    int Count() const { return int(m_items.size()); }
    int Add(const QString &s);
    // Index == Count appends; any other index outside 0..Count raises EWideStringsError.
    void Insert(int index, const QString &s);
    // The item; an index outside 0..Count-1 yields the empty string.
    QString Get(int index) const;
    QString operator[](int index) const { return Get(index); }
    void Clear() { m_items.clear(); }
    // First index whose item equals s code unit by code unit, else -1.
    int IndexOf(const QString &s) const;
    // First index whose item equals s under WideCompareText, else -1.
    int IndexOfIgnoreCase(const QString &s) const;
    // Locale-aware comparison of the case-folded strings: below, equal to or above zero.
    static int WideCompareText(const QString &s1, const QString &s2);

    // Every item followed by CR LF, in order.
    QString Text() const;
    QString WideText() const { return Text(); }
    const QStringList &Items() const { return m_items; }

    // With SaveUnicode: the byte-order mark FF FE and WideText as UTF-16LE; without it,
    // WideText in the ANSI code page.
    bool SaveUnicode = true;
    QByteArray SaveToBytes() const;
    void SaveToStream(QIODevice &stream) const;
    // Raises EDocumentError when the file cannot be written.
    void SaveToFile(const QString &fileName) const;

private:
    QStringList m_items;
};

// The names of a document's stories beyond its body, as `extract` heads them ("==> notes <==").
// A reader files every text a person can see outside the body's flow under one of these, so
// that each kind of story reads the same whatever the format.
namespace story {
inline constexpr char16_t Headers[] = u"headers";         // page and sheet headers
inline constexpr char16_t Footers[] = u"footers";         // page and sheet footers
inline constexpr char16_t Footnotes[] = u"footnotes";
inline constexpr char16_t Endnotes[] = u"endnotes";
inline constexpr char16_t Comments[] = u"comments";       // review comments, cell comments and notes
inline constexpr char16_t TextBoxes[] = u"text boxes";    // frames, text boxes and shapes' text
inline constexpr char16_t Notes[] = u"notes";             // a presentation's speaker notes
inline constexpr char16_t Annotations[] = u"annotations"; // a PDF's annotation contents
inline constexpr char16_t FormFields[] = u"form fields";  // a PDF's form field values
inline constexpr char16_t Outline[] = u"outline";         // bookmark titles
inline constexpr char16_t Navigation[] = u"navigation";   // an e-book's navigation document
inline constexpr char16_t HeaderFields[] = u"header fields"; // a mail's subject and other header texts
inline constexpr char16_t Properties[] = u"properties";   // document properties and metadata
} // namespace story

// One story of a document beyond its body, its texts in document order.
struct TDocumentStory {
    QString Name;
    TWideStrings Text;
};

enum TMSTextFormating { tfPlainText, tfRTF, tfHTML };

enum TSMWParseItem { wpiText, wpiVBA, wpiPictures, wpiSummaryInformation, wpiHiddenText };

// A set of TSMWParseItem; bit n stands for the item with the ordinal n.
class TSMWParseItems {
public:
    constexpr TSMWParseItems() = default;
    constexpr TSMWParseItems(std::initializer_list<TSMWParseItem> items)
    {
        for (TSMWParseItem i : items)
            m_bits |= uint8_t(1u << i);
    }
    static constexpr TSMWParseItems FromBits(uint8_t bits)
    {
        TSMWParseItems s;
        s.m_bits = bits & 0x1F;
        return s;
    }
    constexpr bool Contains(TSMWParseItem i) const { return m_bits & (1u << i); }
    constexpr void Include(TSMWParseItem i) { m_bits |= uint8_t(1u << i); }
    constexpr void Exclude(TSMWParseItem i) { m_bits &= uint8_t(~(1u << i)); }
    constexpr uint8_t Bits() const { return m_bits; }
    constexpr bool operator==(const TSMWParseItems &) const = default;

private:
    uint8_t m_bits = 0;
};

// The kinds of Word special characters and fields reported to OnConvertSysChar.
enum TSMWordSysChar {
    scUnknown,
    scRowEnd,
    scColumnEnd,
    scParagraphEnd,
    scFieldBegin,
    scFieldMiddle,
    scFieldEnd,
    scTime,
    scDateTimePicture,
    scHyperlink,
    scTOC,
    scTOC_From_Range,
    scPage,
    scNumPages,
    scEmbed,
    scEditTime,
    scSpeicherdat,
    scDateIName,
    scTextField,
    scFieldAttributes,
    scIncludePicture,
    scEndOfPage
};

// Document properties the readers fill. Dates that are unknown are null (invalid).
struct TSMWordSummaryInformation {
    QString AppName;
    QString Author;
    int32_t CharCount = 0;
    QString Comments;
    QDateTime Created;
    int32_t EditTime = 0;
    QString Keywords;
    QString LastAuthor;
    QDateTime LastPrinted;
    QDateTime LastSaved;
    int32_t PageCount = 0;
    QString RevNumber;
    QString Subject;
    QString Template;
    QString Title;
    int32_t WordCount = 0;
    QString Category;
    QString PresentationTarget;
    int32_t ByteCount = 0;
    int32_t LineCount = 0;
    int32_t ParagraphCount = 0;
    int32_t SlideCount = 0;
    int32_t NoteCount = 0;
    int32_t HiddenSlideCount = 0;
    int32_t MMClipCount = 0;
    QString Manager;
    QString Company;
    int32_t CharCount2 = 0;

    void Clear() { *this = TSMWordSummaryInformation(); }
    bool operator==(const TSMWordSummaryInformation &) const = default;
};

class TMSWBaseDocument;

using TMSWordConvertSysCharEvent = std::function<void(TMSWBaseDocument *sender, TSMWordSysChar sysChar,
                                                      const QString &value, QString &result)>;
using TNotifyEvent = std::function<void(TMSWBaseDocument *sender)>;
using TMSWTextChange = std::function<void(TMSWBaseDocument *sender, QString &text)>;

// The texts the RTF and HTML prologues name the reader family by.
inline constexpr char16_t kGeneratorName[] = u"Quorvane Document Reader";
inline constexpr char16_t kOperatorName[] = u"Quorvane";
inline constexpr char16_t kCompanyName[] = u"Quorvane";

class TMSWBaseDocument {
public:
    TMSWBaseDocument();
    virtual ~TMSWBaseDocument();
    TMSWBaseDocument(const TMSWBaseDocument &) = delete;
    TMSWBaseDocument &operator=(const TMSWBaseDocument &) = delete;

    // Version text of the reader family; writes are ignored.
    QString About() const { return QStringLiteral("1.46"); }
    void SetAbout(const QString &) {}

    QString FileName;
    TWideStrings &Text() { return *m_text; }
    const TWideStrings &Text() const { return *m_text; }
    TWideStrings &PlainText() { return *m_text; }
    TMSTextFormating TextFormating = tfPlainText;
    int32_t MaxTextLength = 0;
    TSMWParseItems ParseItems{wpiText, wpiSummaryInformation};
    bool ConvertSysCharacters = true;

    TMSWordConvertSysCharEvent OnConvertSysChar;
    TNotifyEvent OnBeforeExecute;
    TNotifyEvent OnAfterExecute;
    TMSWTextChange OnBeforeText;
    TMSWTextChange OnAfterText;

    // Empties Text (descendants: every list and per-load state) and resets the cancel flag.
    virtual void ClearDocument();
    // Appends one extracted text to one of the reader's lists; with a positive
    // MaxTextLength the list is then cut down to one item of at most that many characters
    // and the extraction is cancelled.
    virtual void AddText(const QString &aText, TWideStrings &list);
    // Loads a document that may sit inside an OLE container; here simply LoadFromStream.
    virtual void LoadFromContainerStream(QIODevice &stream);
    // Clears the document; readers call this first, then read the stream's content.
    virtual void LoadFromStream(QIODevice &stream);
    // Reads 12 bytes; unless they begin "BDOC" goes back over them; then
    // LoadFromContainerStream.
    virtual void LoadFromOLEStream(QIODevice &stream);
    // Raises EFileNotFoundError "File %s is not found." when the file does not exist.
    virtual void LoadFromFile(const QString &aFileName);
    virtual bool IsPasswordProtected() { return false; }

    // OnBeforeExecute, LoadFromFile(FileName), OnAfterExecute.
    void Execute();

    // The text put before and after the document's own text for the chosen format, after
    // OnBeforeText / OnAfterText had their say. Empty for plain text.
    QString GetTextPrologue();
    QString GetTextEpilogue();

    // "yr2026\mo12\dy14\hr9\min5": the RTF creation stamp of a local time (hour and minute
    // only when the time is not exactly midnight).
    static QString RtfTimeStamp(const QDateTime &time);

    bool CancelRequested() const { return IsCancelExtract; }

    // The stories beyond the body (headers, footnotes, comments, properties, ...), each once, in
    // the order their first text was added. ClearDocument empties them.
    const std::vector<TDocumentStory> &Stories() const { return m_stories; }
    // Appends one text (it may hold line breaks) to the story of that name (one of story::).
    void AddStoryText(const QString &Story, const QString &aText);

    // Hands the body text on in blocks while a document is read: once the items added to Text
    // since the last block hold about BlockChars characters, OnBlock gets Text (to take its
    // items) and Text is emptied, so that the reader never holds more than a block of its body.
    // Only readers that add their body to Text in reading order (TakesTextInBlocks) do so; the
    // others keep it whole. FlushText hands on the rest at the end of a load.
    using TTextBlockEvent = std::function<void(const TWideStrings &Block)>;
    void SetTextTaker(TTextBlockEvent OnBlock, qint64 BlockChars);
    void FlushText();

    // Why the last load read only part of the document (a package cut short, a stream over its
    // limit), while what it did read is in the lists; empty when it read all of it.
    const QString &Incomplete() const { return m_incomplete; }

protected:
    bool IsCancelExtract = false;
    // Whether the reader adds its body to Text item after item in reading order and never looks
    // back at it (inserts, reads or cuts), so that Text may be handed on in blocks.
    virtual bool TakesTextInBlocks() const { return false; }
    // Notes that part of the document could not be read; the first reason is kept.
    void NoteIncomplete(const QString &reason)
    {
        if (m_incomplete.isEmpty())
            m_incomplete = reason;
    }

private:
    std::unique_ptr<TWideStrings> m_text;
    std::vector<TDocumentStory> m_stories;
    QString m_incomplete;
    TTextBlockEvent m_onTextBlock;
    qint64 m_blockChars = 0;
    qint64 m_heldChars = 0; // characters in Text since the last block
};

} // namespace qv
