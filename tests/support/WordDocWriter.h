#pragma once
// Word binary documents for tests: a main stream with its file information block in the Word 97,
// Word 6 / 95 or Word 2 layout, the text laid out piece by piece, and the piece table in a table
// stream, all inside a compound file. Every field can be set to a lie afterwards.

#include "CfbWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace qvtest {

struct WordPiece {
    QByteArray bytes; // as stored: 8-bit text, or UTF-16LE
    bool eightBit = true;
    static WordPiece Latin1(const QString &s) { return {s.toLatin1(), true}; }
    static WordPiece Utf16(const QString &s)
    {
        return {QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2), false};
    }
    qsizetype Chars() const { return eightBit ? bytes.size() : bytes.size() / 2; }
};

inline void Put16(QByteArray &b, qsizetype at, uint16_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2, '\0');
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

inline void Put32(QByteArray &b, qsizetype at, uint32_t v)
{
    Put16(b, at, uint16_t(v & 0xFFFF));
    Put16(b, at + 2, uint16_t(v >> 16));
}

struct WordDoc {
    // Word 97: nFib 193; Word 6: 101; Word 95: 104; Word 2: 45.
    uint16_t nFib = 193;
    uint16_t wIdent = 0xA5EC;
    uint16_t lid = 0x0409;
    uint16_t lidFE = 0;
    uint8_t flags11 = 0x02; // fWhichTblStm
    QList<WordPiece> pieces;
    QByteArray after;            // bytes following the text (sub-documents)
    uint32_t ccpFtn = 0;         // sub-document counts
    QString tableName = "1Table";
    bool withPieceTable = true;
    QList<QByteArray> modifiers; // property modifiers before the piece list
    // Further streams and storages of the file; parents count in the whole list, where the main
    // stream is node 0 and the table stream node 1.
    QList<CfbNode> more;
    // Changes the finished main and table streams before they are stored (to damage them).
    std::function<void(QByteArray &main, QByteArray &table)> damage;

    static constexpr int kTextStart = 1024;

    // The main stream: the block, then the pieces' bytes one after another from kTextStart.
    QByteArray MainStream() const
    {
        QByteArray m(kTextStart, '\0');
        Put16(m, 0, wIdent);
        Put16(m, 2, nFib);
        Put16(m, 6, lid);
        m[11] = char(flags11);
        for (const WordPiece &p : pieces)
            m += p.bytes;
        const uint32_t fcMac = uint32_t(m.size());
        m += after;
        Put32(m, 24, kTextStart);
        Put32(m, 28, fcMac);
        qsizetype chars = 0;
        for (const WordPiece &p : pieces)
            chars += p.Chars();
        if (nFib >= 102 && nFib != 104) { // the Word 97 layout (and nFib 103)
            Put16(m, 60, lidFE);
            Put32(m, 76, uint32_t(chars));
            Put32(m, 80, ccpFtn);
            Put32(m, 418, 0);
            Put32(m, 422, uint32_t(Clx().size()));
        } else {
            Put32(m, 52, uint32_t(chars));
            Put32(m, 56, ccpFtn);
        }
        return m;
    }

    // The piece table: the modifiers, then type 2, its length, the positions and descriptors.
    QByteArray Clx() const
    {
        QByteArray c;
        for (const QByteArray &prm : modifiers) {
            c += char(1);
            QByteArray size;
            Put16(size, 0, uint16_t(prm.size()));
            c += size + prm;
        }
        QByteArray list;
        uint32_t cp = 0, fc = kTextStart;
        Put32(list, 0, cp);
        for (const WordPiece &p : pieces) {
            cp += uint32_t(p.Chars());
            Put32(list, list.size(), cp);
        }
        for (const WordPiece &p : pieces) {
            const qsizetype at = list.size();
            Put16(list, at, 0);
            Put32(list, at + 2, p.eightBit ? ((fc * 2) | 0x40000000u) : fc);
            Put16(list, at + 6, 0);
            fc += uint32_t(p.bytes.size());
        }
        c += char(2);
        QByteArray length;
        Put32(length, 0, uint32_t(list.size()));
        return c + length + list;
    }

    QByteArray File() const
    {
        QByteArray main = MainStream(), table = Clx();
        if (damage)
            damage(main, table);
        QList<CfbNode> nodes{{"WordDocument", false, main, -1}};
        if (withPieceTable)
            nodes.append({tableName, false, table, -1});
        nodes += more;
        return BuildCfb(nodes).bytes;
    }
};

} // namespace qvtest
