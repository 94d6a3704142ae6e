/*
 * Collects PDF objects by number and lays them out as a complete file. Objects are added or
 * reserved first, EncryptRc4 may follow, and Build comes last: it derives the key, writes the
 * bodies while noting their byte offsets, and makes the cross-reference from those offsets. Build
 * adds objects of its own to the writer, so a second call would start from them too. SimplePdf
 * runs this sequence for a list of page contents.
 */
#pragma once
// A small PDF writer for tests: numbered objects, streams (plain or deflated), and the
// cross-reference as a table, as a stream, or with the objects packed into an object stream;
// optional RC4 encryption with an empty user password. Every piece can be damaged on purpose
// afterwards, since the result is plain bytes.

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

#include <zlib.h>

#include <array>
#include <map>

namespace qvtest {

// zlib-wrapped deflate, as PDF Flate streams carry it.
inline QByteArray ZlibDeflate(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
             uLong(data.size()));
    out.resize(qsizetype(size));
    return out;
}

inline QByteArray TestRc4(const QByteArray &key, const QByteArray &data)
{
    // Key setup first, then one keystream byte is XORed into each data byte, so the same call
    // encrypts and decrypts. The key must not be empty, since its size is a divisor below.
    std::array<int, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[size_t(i)] = i;
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[size_t(i)] + uint8_t(key[i % key.size()])) % 256;
        std::swap(s[size_t(i)], s[size_t(j)]);
    }
    QByteArray out = data;
    for (qsizetype k = 0, i = 0, j = 0; k < out.size(); ++k) {
        i = (i + 1) % 256;
        j = (j + s[size_t(i)]) % 256;
        std::swap(s[size_t(i)], s[size_t(j)]);
        out[k] = char(uint8_t(out[k]) ^ s[size_t((s[size_t(i)] + s[size_t(j)]) % 256)]);
    }
    return out;
}

class PdfWriter {
public:
    enum XRefStyle { Table, Stream, ObjectStreams };

    // Adds an object whose text (between "N 0 obj" and "endobj") is body; returns its number.
    int Add(const QByteArray &body)
    {
        const int n = int(m_objects.size()) + 1;
        m_objects[n] = {body, {}, false};
        return n;
    }
    // Adds a stream object: extra dictionary entries, the data, deflated when asked.
    int AddStream(const QByteArray &data, bool deflate = false, const QByteArray &extra = {})
    {
        const int n = int(m_objects.size()) + 1;
        m_objects[n] = {extra, data, true, deflate};
        return n;
    }
    // Hands out a number that other objects can refer to before the body is known; Set fills it in
    // later, and until then the object is null.
    int Reserve() { return Add("null"); }
    void Set(int n, const QByteArray &body) { m_objects[n] = {body, {}, false}; }

    // RC4 with the empty user password: revision 2 (40-bit) or 3 (128-bit).
    void EncryptRc4(int revision) { m_rc4Revision = revision; }

    QByteArray Build(const QByteArray &trailerExtra, XRefStyle style = Table)
    {
        const QByteArray id = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
        QByteArray key;
        int encryptObj = 0;
        if (m_rc4Revision) {
            // The padding stands in whole for the empty password. The key is the MD5 of it, /O, /P
            // with the low byte first and the file ID, so the values hashed here must equal those
            // written to the file.
            const QByteArray pad =
                QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
            const QByteArray o(32, 'O');
            const int32_t p = -4;
            const int n = m_rc4Revision == 2 ? 5 : 16;
            QByteArray in = pad + o;
            for (int k = 0; k < 4; ++k)
                in += char((uint32_t(p) >> (8 * k)) & 0xFF);
            in += id;
            key = QCryptographicHash::hash(in, QCryptographicHash::Md5);
            // Revision 3 hashes the first n bytes 50 times more; n is 5 for the 40-bit key and 16
            // for the 128-bit one.
            if (m_rc4Revision >= 3)
                for (int i = 0; i < 50; ++i)
                    key = QCryptographicHash::hash(key.left(n), QCryptographicHash::Md5);
            key = key.left(n);
            QByteArray u;
            if (m_rc4Revision == 2)
                u = TestRc4(key, pad);
            else {
                // For revision 3 the hash is encrypted with the key, then 19 times more with every
                // key byte XORed with the round number. That gives 16 bytes, and 16 zero bytes
                // fill /U up to 32.
                u = TestRc4(key, QCryptographicHash::hash(pad + id, QCryptographicHash::Md5));
                for (int r = 1; r <= 19; ++r) {
                    QByteArray k2 = key;
                    for (auto &c : k2)
                        c = char(uint8_t(c) ^ r);
                    u = TestRc4(k2, u);
                }
                u += QByteArray(16, '\0');
            }
            encryptObj =
                Add("<< /Filter /Standard /V " + QByteArray(m_rc4Revision == 2 ? "1" : "2") + " /R " +
                    QByteArray::number(m_rc4Revision) + " /Length " + QByteArray::number(n * 8) + " /O <" +
                    o.toHex() + "> /U <" + u.toHex() + "> /P -4 >>");
        }
        // Deflates first and encrypts second, so a reader decrypts and then inflates. Each stream
        // has its own RC4 key, hashed from the file key, the low three bytes of the object number
        // and two zero bytes for generation 0. A 5-byte file key gives a 10-byte stream key, a
        // 16-byte one gives 16.
        auto streamData = [&](int num, const Obj &o) {
            QByteArray data = o.deflate ? ZlibDeflate(o.data) : o.data;
            if (!key.isEmpty() && num != encryptObj) {
                QByteArray in = key;
                in += char(num & 0xFF);
                in += char((num >> 8) & 0xFF);
                in += char((num >> 16) & 0xFF);
                in += QByteArray(2, '\0');
                data = TestRc4(
                    QCryptographicHash::hash(in, QCryptographicHash::Md5).left(qMin(key.size() + 5, 16)),
                    data);
            }
            return data;
        };
        auto objText = [&](int num, const Obj &o) {
            if (!o.isStream)
                return o.body;
            // /Length counts the bytes after deflating and encrypting, so the data must be ready
            // before the dictionary.
            const QByteArray data = streamData(num, o);
            return "<< /Length " + QByteArray::number(data.size()) +
                   (o.deflate ? " /Filter /FlateDecode" : "") + " " + o.body + " >>\nstream\n" + data +
                   "\nendstream";
        };
        QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::map<int, qint64> offsets;
        std::map<int, std::pair<int, int>> packed; // object -> (object stream, index)
        int maxObj = int(m_objects.size());
        if (style == ObjectStreams) {
            QByteArray header, body;
            QList<int> members;
            // Streams cannot be packed, and the encryption dictionary stays outside because a
            // reader needs it to decrypt the object stream.
            for (const auto &[n, o] : m_objects)
                if (!o.isStream && n != encryptObj)
                    members.append(n);
            for (int n : members) {
                // Pairs each number with the offset of its body, counted from /First. For objects
                // 1 and 2, both with the body null, the header is "1 0 2 5 ", which makes /First
                // 8.
                header += QByteArray::number(n) + " " + QByteArray::number(body.size()) + " ";
                body += m_objects[n].body + "\n";
            }
            const int stm = ++maxObj;
            for (int i = 0; i < members.size(); ++i)
                packed[members[i]] = {stm, i};
            Obj s{"/Type /ObjStm /N " + QByteArray::number(members.size()) + " /First " +
                      QByteArray::number(header.size()),
                  header + body, true, true};
            m_objects[stm] = s;
        }
        for (const auto &[n, o] : m_objects) {
            if (packed.count(n))
                continue;
            offsets[n] = out.size();
            out += QByteArray::number(n) + " 0 obj\n" + objText(n, o) + "\nendobj\n";
        }
        QByteArray trailer = "/Size " + QByteArray::number(maxObj + 2) + " " + trailerExtra + " /ID [<" +
                             id.toHex() + "> <" + id.toHex() + ">]";
        if (encryptObj)
            trailer += " /Encrypt " + QByteArray::number(encryptObj) + " 0 R";
        const qint64 xrefAt = out.size();
        if (style == Table) {
            out += "xref\n0 " + QByteArray::number(maxObj + 1) + "\n0000000000 65535 f \n";
            // Every entry is exactly 20 bytes, ten digits and ten more characters with the line
            // end. Readers find an entry by multiplying, so this width must stay.
            for (int n = 1; n <= maxObj; ++n)
                out += QByteArray::number(offsets.count(n) ? offsets[n] : 0).rightJustified(10, '0') +
                       (offsets.count(n) ? " 00000 n \n" : " 00000 f \n");
            out += "trailer\n<< " + trailer + " >>\n";
        } else {
            // The cross-reference stream lists itself, so its number and offset are entered before
            // the rows are made. It is written without encryption even when a key is set.
            const int self = maxObj + 1;
            offsets[self] = xrefAt;
            QByteArray rows;
            // A row is 1 + 4 + 1 bytes, as /W says, high byte first. An object at offset 0x1234
            // gives 01 00 00 12 34 00; the second object packed in stream 9 gives 02 00 00 00 09
            // 01.
            auto row = [&](int type, qint64 a, int b) {
                rows += char(type);
                rows += char((a >> 24) & 0xFF);
                rows += char((a >> 16) & 0xFF);
                rows += char((a >> 8) & 0xFF);
                rows += char(a & 0xFF);
                rows += char(b);
            };
            row(0, 0, 255);
            for (int n = 1; n <= self; ++n) {
                if (packed.count(n))
                    row(2, packed[n].first, packed[n].second);
                else if (offsets.count(n))
                    row(1, offsets[n], 0);
                else
                    row(0, 0, 0);
            }
            const QByteArray data = ZlibDeflate(rows);
            out += QByteArray::number(self) +
                   " 0 obj\n<< /Type /XRef /W [1 4 1] /Filter /FlateDecode /Length " +
                   QByteArray::number(data.size()) + " " + trailer + " >>\nstream\n" + data +
                   "\nendstream\nendobj\n";
        }
        out += "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
        return out;
    }

private:
    struct Obj {
        QByteArray body; // the object, or the extra dictionary entries of a stream
        QByteArray data;
        bool isStream = false;
        bool deflate = false;
    };
    std::map<int, Obj> m_objects;
    int m_rc4Revision = 0;
};

// A document of pages, each with its content stream, sharing one font /F1 (Helvetica with
// the WinAnsi encoding unless fontObject is given).
inline QByteArray SimplePdf(const QList<QByteArray> &pageContents,
                            PdfWriter::XRefStyle style = PdfWriter::Table, bool deflate = false,
                            int rc4Revision = 0, const QByteArray &infoExtra = {})
{
    PdfWriter w;
    // Both are reserved because each page names its parent before the list of kids is complete.
    // With two pages the catalog is 1, the page tree 2, the font 3, the contents 4 and 6 and the
    // pages 5 and 7, so kids becomes "5 0 R 7 0 R ".
    const int catalog = w.Reserve();
    const int pages = w.Reserve();
    const int font =
        w.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    for (const QByteArray &content : pageContents) {
        const int c = w.AddStream(content, deflate);
        const int page =
            w.Add("<< /Type /Page /Parent " + QByteArray::number(pages) +
                  " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + QByteArray::number(font) +
                  " 0 R >> >> /Contents " + QByteArray::number(c) + " 0 R >>");
        kids += QByteArray::number(page) + " 0 R ";
    }
    w.Set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    w.Set(pages,
          "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageContents.size()) + " >>");
    QByteArray trailer = "/Root " + QByteArray::number(catalog) + " 0 R";
    if (!infoExtra.isEmpty())
        trailer += " /Info " + QByteArray::number(w.Add("<< " + infoExtra + " >>")) + " 0 R";
    if (rc4Revision)
        w.EncryptRc4(rc4Revision);
    return w.Build(trailer, style);
}

} // namespace qvtest
