#pragma once
// An mbox file split into its messages as it is read: every line that begins with "From "
// starts a message (RFC 4155; lines of a message that begin so are written ">From " by mail
// programs). The separator line itself belongs to no message. Only one message and one block of
// the file are held at a time, whatever the size of the file.

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace qv {

struct TMboxMessage {
    // The message's bytes as stored (headers and body), at most the splitter's limit.
    QByteArray Bytes;
    // The message was longer than the limit: Bytes holds its start only.
    bool Truncated = false;
};

class TMboxSplitter {
public:
    // Reads Stream from its current position; messages are cut at MaxMessageBytes.
    TMboxSplitter(QIODevice &Stream, qint64 MaxMessageBytes);

    // The next message; false at the end of the file. Blank lines before the first separator
    // are passed over; anything else there is not an mbox and throws EDocumentError, as does a
    // stream that cannot be read.
    bool Next(TMboxMessage &Message);

private:
    // Makes at least count bytes available from m_pos, or all that is left; false when none is.
    bool Fill(qsizetype count);

    QIODevice &m_stream;
    qint64 m_max;
    QByteArray m_block;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_lineStart = true;
    bool m_started = false; // a separator has been seen
};

} // namespace qv
