#pragma once
// What every text-like format shares: the case-insensitive search, the matcher run over a text,
// the finding it reports, the text a handler builds for it, and the handler base class that
// reads a file, asks the format to produce its text and scans that.

#include "Privacy/ScanTypes.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

class QIODevice;

namespace qv {

// The 1-based position of the first occurrence of needle in text at or after the 1-based
// position start, or 0. Case-insensitive as the matcher needs it: the needle is lower-cased
// (QChar::toLower per code unit); its first character must appear in the text exactly in that
// lower case or in its upper case, every further text character is lower-cased before it is
// compared. An empty needle is never found.
qsizetype FindTextNoCase(QStringView needle, QStringView text, qsizetype start);

// One finding: a private copy of its description.
class TTextBasedPrivacyItem : public IPrivacyItem {
public:
    explicit TTextBasedPrivacyItem(const TPrivacyItemParams &params) : m_params(params) {}

    QString Location() const override;
    QString LocationReal() const override { return m_params.Location; }
    TPrivacySearchItemType ItemType() const override { return m_params.ItemType; }
    QString Value() const override { return m_params.Value; }
    bool AllowOpen() const override { return m_params.AllowOpen; }
    bool AllowVault() const override { return m_params.AllowVault; }
    bool AllowShred() const override { return m_params.AllowShred; }
    bool Open() override { return false; }
    bool Vault() override { return false; }
    bool Shred() override { return false; }

private:
    TPrivacyItemParams m_params;
};

// The three answers a handler gives about the files it scans.
struct TAllowAnswers {
    bool AllowVault = true;
    bool AllowShred = true;
    bool AllowOpen = true;
};

// The places ScanText reports, in its order: the index of the criterion in SearchItems and the
// 1-based position of the occurrence in text.
void ForEachMatch(QStringView text, const TSearchItems &SearchItems,
                  const std::function<void(qsizetype criterion, qsizetype position)> &onMatch);

// Runs the criteria over one text under test (lines each followed by CR LF) and reports every
// accepted place as drFound through callback, with Path as current path. For each criterion in
// order, for each of its type's patterns and each of the pattern's forms in order, the
// occurrences in ascending position; a position is reported at most once per criterion. The
// value reported is always the criterion's text. The cancel answer is not looked at.
void ScanText(QStringView text, const QString &Path, const QString &ArchiveName,
              const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback, bool AllowVault,
              bool AllowShred, bool AllowOpen);

// The text of one file as the matcher reads it: its entries ("lines"), each followed by CR LF,
// kept as one string. A handler adds entries one by one, or whole texts that are split into
// lines here without a list in between.
class TTextLines {
public:
    void clear();
    // Adds one entry as it is (it may hold line breaks of its own).
    void add(QStringView line);
    // Adds the lines of a text: split at CR LF, a lone CR and a lone LF; a NUL ends the text;
    // a final line break does not open an empty line.
    void addText(QStringView text);
    // Like addText, but may take over the string's buffer.
    void addText(QString &&text);

    qsizetype count() const { return static_cast<qsizetype>(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    // The text under test.
    QStringView joined() const { return m_text; }
    QStringView line(qsizetype i) const;
    QStringList lines() const;

private:
    QString m_text;
    std::vector<qsizetype> m_ends; // where each entry ends in m_text (its CR LF follows)
};

// The base of every format whose content turns into lines of text. A format implements
// LoadText (fill Text from the stream) and the three Allow answers; the base does the rest:
// the skip rules, the reports, opening the file, the matcher and turning failures into reports.
// One instance serves one file at a time, many files in turn.
class TTextBasedFormatHandler : public IExtensionHandler {
public:
    // Skips two kinds of system log ("Applications/Windows/edb.log" anywhere in Path, and a
    // ".log" below "/Microsoft/Windows/"; case-sensitive) without any report. Otherwise reports
    // drScanning with the location (Path, or Path + "/" + ArchiveName), reads the file at Path
    // when no stream is given, fills Text and scans it. A file that cannot be opened, and any
    // failure while reading or scanning it, ends in one drFailed with the same location.
    void CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                   QIODevice *Stream, const TSearchItems &SearchItems,
                   const TPrivacyScanCallback &Callback) override;

    // Nothing is shared between files of a text format here; formats that keep something for
    // a whole scan release it in their own Finalize. Called once per registered extension.
    void Finalize() override {}

    // The lines this handler would scan for a file (or for the stream's content when a stream
    // is given). Throws EDocumentError when the file cannot be opened or read.
    QStringList ExtractLines(const QString &Extension, const QString &Path, QIODevice *Stream);

protected:
    // Fills Text from the stream's content (positioned at its start). Throws EDocumentError
    // (or any std::exception) on content it cannot read.
    virtual void LoadText(QIODevice &Stream) = 0;

    TPrivacyScanCallback Callback; // callback of the file in progress
    TTextLines Text;               // the extracted text
    QString Path;                  // path of the file in progress
    QString Extension;             // lower-case extension with its dot
    TSearchItems SearchItems;      // criteria of the file in progress

private:
    class StateGuard;
    void CheckFileCopy(const QString Extension, const QString Path, const QString ArchiveName,
                       QIODevice *Stream, const TSearchItems SearchItems,
                       const TPrivacyScanCallback Callback);
    void Load(QIODevice &Stream);
};

// Reads a whole stream, at most maxBytes; throws EDocumentError when it cannot be read or is
// longer.
QByteArray ReadStreamLimited(QIODevice &Stream, qint64 maxBytes);

} // namespace qv
