#include "core/Index/IndexedFiles.h"

#include <QHashFunctions>

namespace qv {

namespace {

uint32_t HashOf(QByteArrayView Name)
{
    return uint32_t(qHashBits(Name.data(), size_t(Name.size())));
}

} // namespace

void TIndexedFiles::Add(QByteArrayView Name, TIndexedFile File)
{
    m_files.push_back(TEntry{std::move(File), m_names.size(), Name.size()});
    m_names.append(Name);
    if (m_files.size() * 2 <= m_table.size()) {
        Insert(m_files.size() - 1, HashOf(Name));
        return;
    }
    m_table.assign(m_table.empty() ? 1024 : m_table.size() * 2, 0);
    for (size_t i = 0; i < m_files.size(); ++i)
        Insert(i, HashOf(NameAt(qsizetype(i))));
}

void TIndexedFiles::Clear()
{
    m_names.clear();
    m_files.clear();
    m_table.clear();
}

void TIndexedFiles::Insert(size_t Index, uint32_t Hash)
{
    const size_t mask = m_table.size() - 1;
    size_t i = Hash & mask;
    while (m_table[i] != 0)
        i = (i + 1) & mask;
    m_table[i] = uint64_t(Hash) << 32 | uint64_t(Index + 1);
}

const TIndexedFile *TIndexedFiles::Find(QByteArrayView Name) const
{
    if (m_table.empty())
        return nullptr;
    const uint32_t hash = HashOf(Name);
    const size_t mask = m_table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = m_table[i];
        if (slot == 0)
            return nullptr;
        if (uint32_t(slot >> 32) != hash)
            continue;
        const size_t place = size_t(uint32_t(slot)) - 1;
        if (NameAt(qsizetype(place)) == Name)
            return &m_files[place].File;
    }
}

QByteArrayView TIndexedFiles::NameAt(qsizetype i) const
{
    const TEntry &e = m_files[size_t(i)];
    return QByteArrayView(m_names.constData() + e.NameStart, e.NameSize);
}

} // namespace qv
