#pragma once
// Reading a whole stream of outside data under a size limit.

#include <QByteArray>

class QIODevice;

namespace qv {

// Reads a whole stream, at most maxBytes; throws EDocumentError when it cannot be read or is
// longer.
QByteArray ReadStreamLimited(QIODevice &Stream, qint64 maxBytes);

} // namespace qv
