#pragma once
// What the page and font readers need of the PDF reader: objects by number and their decoded
// streams.

#include <QByteArray>

namespace qv {

class TSMPDFObjectSource {
public:
    virtual ~TSMPDFObjectSource() = default;
    // The text of object N; empty when the document has no such object.
    virtual QByteArray FetchObject(int N) = 0;
    // The decoded stream of the object text T, numbered N (decrypted with that number);
    // empty when it has none. Raises what the filters and the security handler raise.
    virtual QByteArray DecodeObjectStream(const QByteArray &T, int N) = 0;
};

} // namespace qv
