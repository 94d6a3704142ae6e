#include "core/Formats/MboxSplitter.h"

#include "core/Common/Errors.h"
#include "core/Scan/ScanBudget.h"

#include <QIODevice>

namespace qv {

namespace {

constexpr qsizetype kBlockBytes = 64 * 1024;
constexpr char kSeparator[] = "From ";
constexpr qsizetype kSeparatorBytes = 5;

} // namespace

TMboxSplitter::TMboxSplitter(QIODevice &Stream, qint64 MaxMessageBytes) : m_stream(Stream), m_max(MaxMessageBytes)
{
}

// Tries to have count unread bytes in m_block. True means at least one is there, possibly fewer
// than count at the end of the stream. It may move the block's data, so views taken earlier must
// not be used afterwards.
bool TMboxSplitter::Fill(qsizetype count)
{
    if (m_block.size() - m_pos >= count)
        return true;
    if (!m_eof) {
        m_block.remove(0, m_pos);
        m_pos = 0;
        while (!m_eof && m_block.size() < count) {
            const qsizetype old = m_block.size();
            m_block.resize(old + kBlockBytes);
            const qint64 got = m_stream.read(m_block.data() + old, kBlockBytes);
            if (got < 0)
                throw EDocumentError(QStringLiteral("Read error"));
            m_block.resize(old + qsizetype(got));
            if (got == 0)
                m_eof = true;
        }
    }
    return m_pos < m_block.size();
}

bool TMboxSplitter::Next(TMboxMessage &Message)
{
    Message.Bytes.clear();
    Message.Truncated = false;
    bool inMessage = false;
    bool inSeparator = false; // the rest of a separator line is being passed over
    for (;;) {
        TScanBudgetScope::Poll(); // a line at a time: a cancel reaches a folder of any size
        if (!Fill(m_lineStart ? kSeparatorBytes : 1))
            return inMessage;
        const QByteArrayView rest = QByteArrayView(m_block).sliced(m_pos);
        if (m_lineStart && rest.startsWith(QByteArrayView(kSeparator, kSeparatorBytes))) {
            if (inMessage)
                return true; // the separator is read with the next message
            inMessage = inSeparator = m_started = true;
        }
        // Up to and with the end of this line, or the whole block when the line goes on.
        const qsizetype newline = rest.indexOf('\n');
        const qsizetype take = newline < 0 ? rest.size() : newline + 1;
        const QByteArrayView piece = rest.first(take);
        m_pos += take;
        m_lineStart = newline >= 0;
        if (inSeparator) {
            inSeparator = !m_lineStart;
            continue;
        }
        if (!m_started) {
            // Before the first separator: blank lines only.
            for (char c : piece) {
                if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
                    throw EDocumentError(QStringLiteral("Not an mbox file: it does not begin with a \"From \" line"));
            }
            continue;
        }
        const qint64 room = m_max - Message.Bytes.size();
        if (piece.size() > room) {
            Message.Truncated = true;
            if (room > 0)
                Message.Bytes.append(piece.first(qsizetype(room)));
        } else {
            Message.Bytes.append(piece);
        }
    }
}

} // namespace qv
