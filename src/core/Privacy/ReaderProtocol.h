#pragma once
// What the scan and its reader processes say to each other over their socket, one frame a
// message (platform/FramedSocket.h), the first byte of a frame its kind.
//
//   scan to reader:  rmSetup once (the criteria, whether pictures are read, the memory bound),
//                    then per file rmFile with the file's open descriptor.
//   reader to scan:  rmReady once it is locked in; per file its reports (rmReport) in the order
//                    they are made, then rmEnd, or rmError when reading raised (which fails the
//                    scan, as it would in one process).
//   For `extract`, rmExtract instead of rmFile; the reader answers with the file's lines
//   (rmLines) and the failures of its members (rmReport), then rmEnd or rmError.
//   A reader whose file needs a character set it has not loaded says which (rmCharset) instead
//   of ending its answer, and stops: the file is read again by a reader that loads it first.
//
// Either side checks every length, count and value of what it receives; the scan trusts
// nothing a reader sends.

#include "core/Scan/IdTypes.h"
#include "core/Scan/ScanBudget.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace qv {

enum TReaderMessage : quint8 {
    rmSetup = 1,
    rmFile = 2,
    rmReady = 3,
    rmReport = 4,
    rmEnd = 5,
    rmError = 6,
    rmExtract = 7, // a file request (as rmFile) for the lines `extract` shows, not reports
    rmLines = 8,   // some of those lines (TLinesMessage)
    rmCharset = 9, // the character set the file needs a conversion for
};

// Bounds on the character sets a reader is asked to load besides those it always loads.
inline constexpr qsizetype kMaxExtraCharsets = 16;
inline constexpr qsizetype kMaxCharsetNameBytes = 64;

// Whether Name can be a character set's name as the C library's conversions know them: 1 to
// kMaxCharsetNameBytes letters, digits and "-_.:+()" (a "//" suffix such as //TRANSLIT cut off
// before). Nothing else is ever loaded for a reader.
bool IsCharsetName(QByteArrayView Name);

// The largest frame either side accepts: a line of text as `extract` shows it travels whole.
inline constexpr qint64 kMaxReaderFrameBytes = 64 * 1024 * 1024;

// Bytes that are not a message of this kind.
class EReaderMessage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TReaderSetup {
    TSearchItems SearchItems; // only ItemType and Text travel
    bool Ocr = true;          // load the text recogniser before locking in
    // Address space the reader may map beyond what it holds when it locks in; 0: no bound.
    qint64 MoreAddressSpace = 0;
    // Character sets to load besides the common ones (IsCharsetName, at most kMaxExtraCharsets).
    QList<QByteArray> Charsets;
};

struct TFileRequest {
    QString Extension; // the one the handler is registered with
    QString Path;      // for the reports' locations; never opened
    // Why the scan could not open the file (then no descriptor comes with it): the reader's
    // handler reports it as it reports a file it cannot open.
    QString OpenError;
    bool HasDescriptor = false;
    TScanLimits Limits; // all but Cancel
};

// Lines of a file as `extract` shows them: a container's member (Member set: its location, and
// whether they continue the member's last lines) or the file's own.
struct TLinesMessage {
    bool Member = false;
    bool Continued = false;
    QString Location;
    QStringList Lines;
};

QByteArray EncodeLines(const TLinesMessage &Lines);
TLinesMessage DecodeLines(QByteArrayView Frame);

QByteArray EncodeSetup(const TReaderSetup &Setup);
TReaderSetup DecodeSetup(QByteArrayView Frame);
// Kind rmFile, or rmExtract.
QByteArray EncodeFileRequest(const TFileRequest &Request, TReaderMessage Kind = rmFile);
TFileRequest DecodeFileRequest(QByteArrayView Frame, TReaderMessage Kind = rmFile);
// rmCharset's name (IsCharsetName).
QByteArray EncodeCharset(QByteArrayView Name);
QByteArray DecodeCharset(QByteArrayView Frame);
// rmError's text.
QByteArray EncodeError(const QString &Message);
QString DecodeError(QByteArrayView Frame);

// The kind of a frame (its first byte); 0 for an empty one.
inline quint8 MessageKind(QByteArrayView Frame)
{
    return Frame.isEmpty() ? 0 : quint8(Frame[0]);
}

} // namespace qv
