#pragma once
// The next place of one keyword in a document, asked for again and again from different
// positions (cross-reference sections along their /Prev chain). What each search has seen is
// kept, so every byte of the document is looked at about once per keyword over a whole load,
// however many sections ask and in whatever order.

#include <QByteArray>
#include <QByteArrayView>

#include <map>
#include <vector>

namespace qv {

class TKeywordFinder {
public:
    // text must outlive the finder; a lowerKeyword is matched without regard to ASCII case,
    // unless caseSensitive.
    TKeywordFinder(QByteArrayView text, QByteArray lowerKeyword, bool caseSensitive = false);
    // The first position at or after from where the keyword starts; -1 when there is none.
    qsizetype Next(qsizetype from);

private:
    QByteArrayView m_text;
    QByteArray m_keyword;
    bool m_caseSensitive = false;
    // Known stretches: start -> the first occurrence at or after start (m_text.size() for
    // none). Disjoint in the positions they are known for.
    std::map<qsizetype, qsizetype> m_known;
};

// The set of object offsets, for the end of an object's text: the nearest greater offset.
// Adding and asking both take a few word operations, so the set may grow between questions.
class TOffsetSet {
public:
    void Reset(qsizetype size);
    void Insert(qsizetype position);
    // The first position in the set above position; -1 when there is none.
    qsizetype NextAbove(qsizetype position) const;

private:
    qsizetype m_size = 0;
    std::vector<quint64> m_bits, m_words, m_blocks; // positions; non-empty words; non-empty blocks
};

} // namespace qv
