#pragma once
// Fields one after another in little-endian order: the writer and the bounds-checked reader of
// the compact records a scan keeps (the scan index) and passes between processes (the readers).
// A text is its UTF-16 code units, exact for any QString (also one with a lone surrogate, as a
// file name's bytes that are not UTF-8 may be spelt).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>

#include <limits>
#include <string>
#include <utility>

namespace qv {

class TByteWriter {
public:
    // Writes on after Start.
    explicit TByteWriter(QByteArray Start = {}) : m_out(std::move(Start)) {}

    void U8(quint8 v) { m_out.append(char(v)); }
    void U32(quint32 v) { Put(v); }
    void I64(qint64 v) { Put(v); }
    void Text(const QString &text)
    {
        U32(quint32(text.size()));
        for (const QChar c : text)
            Put(c.unicode());
    }
    QByteArray Take() { return std::move(m_out); }

private:
    template <class T> void Put(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian(v, b);
        m_out.append(b, sizeof(T));
    }

    QByteArray m_out;
};

// Reads what a TByteWriter wrote. Anything the bytes cannot hold raises TError with the message
// "WHAT: why" (WHAT names the record, "report record" say; UNIT how its why calls it).
template <class TError> class TByteReader {
public:
    TByteReader(QByteArrayView Bytes, const char *What, const char *Unit)
        : m_bytes(Bytes), m_what(What), m_unit(Unit)
    {
    }

    bool AtEnd() const { return m_pos == m_bytes.size(); }
    qsizetype Position() const { return m_pos; }

    quint8 U8()
    {
        Need(1);
        return quint8(m_bytes[m_pos++]);
    }
    quint32 U32() { return Get<quint32>(); }
    qint64 I64() { return Get<qint64>(); }
    // A text of at most MaxUnits code units.
    QString Text(quint32 MaxUnits = std::numeric_limits<quint32>::max())
    {
        const quint32 units = U32();
        if (units > MaxUnits || units > quint32(m_bytes.size() - m_pos) / 2)
            Fail(std::string("text longer than the ") + m_unit);
        QString text(qsizetype(units), Qt::Uninitialized);
        for (quint32 i = 0; i < units; ++i)
            text[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(m_bytes.data() + m_pos + 2 * qsizetype(i)));
        m_pos += 2 * qsizetype(units);
        return text;
    }

    [[noreturn]] void Fail(const std::string &why) const { throw TError(std::string(m_what) + ": " + why); }

private:
    void Need(qsizetype n) const
    {
        if (m_bytes.size() - m_pos < n)
            Fail("cut short");
    }
    template <class T> T Get()
    {
        Need(qsizetype(sizeof(T)));
        const T v = qFromLittleEndian<T>(m_bytes.data() + m_pos);
        m_pos += qsizetype(sizeof(T));
        return v;
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    const char *m_what;
    const char *m_unit;
};

} // namespace qv
