/*
 * Holds INI text as a list of sections, with a hash from folded section name to list position so
 * that lookups by name need no search. Loading decodes the bytes and hands them to the parser;
 * saving builds the text, encodes it as UTF-8 and replaces the file. Where a key occurs more than
 * once, reads and writes both work on its first entry. The hash and the list must change together:
 * appending adds an index entry, and erasing a section rebuilds the index.
 */
#include "platform/IniFile.h"

#include "platform/TextCodec.h"

namespace qv {

namespace {

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::Section *IniFile::findSection(QStringView name)
{
    const auto it = m_index.constFind(name.toString().toCaseFolded());
    return it == m_index.constEnd() ? nullptr : &m_sections[*it];
}

const IniFile::Section *IniFile::findSection(QStringView name) const
{
    const auto it = m_index.constFind(name.toString().toCaseFolded());
    return it == m_index.constEnd() ? nullptr : &m_sections[*it];
}

IniFile::Section &IniFile::appendSection(QStringView name)
{
    // The size before the append is the position the new section will take, so the index entry has
    // to come first. The returned reference holds until the list next changes.
    m_index.insert(name.toString().toCaseFolded(), m_sections.size());
    m_sections.append(Section{name.toString(), {}});
    return m_sections.last();
}

void IniFile::rebuildIndex()
{
    // Removing a section shifts those behind it down by one, so the stored positions are worked
    // out afresh.
    m_index.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        m_index.insert(m_sections[i].name.toCaseFolded(), i);
}

void IniFile::parse(QStringView text)
{
    clear();
    Section *current = nullptr;
    ForEachLine(text, [&](QStringView raw) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            return;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.indexOf(QLatin1Char(']'), 1);
            // Without a closing bracket the line falls through and is tried as an entry: inside a
            // section, [a=b gives the key [a. The line [] opens a section with an empty name.
            if (close > 0) {
                const QStringView name = line.sliced(1, close - 1).trimmed();
                // The pointer is set anew at each header, so it is not used after an append has
                // moved the sections.
                current = findSection(name);
                if (!current)
                    current = &appendSection(name);
                return;
            }
        }
        if (!current)
            return;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return;
        current->entries.append(Entry{line.first(eq).trimmed().toString(),
                                      line.sliced(eq + 1).trimmed().toString()});
    });
}

bool IniFile::load(const QString &path)
{
    clear();
    QByteArray bytes;
    if (!ReadFileLimited(path, kMaxFileBytes, bytes))
        return false;
    parse(DecodeTextSniffing(bytes));
    return true;
}

QString IniFile::toText(const WriteOptions &options) const
{
    const QLatin1String eol(options.crlf ? "\r\n" : "\n");
    QString out;
    for (const Section &s : m_sections) {
        out += QLatin1Char('[') + s.name + QLatin1Char(']') + eol;
        for (const Entry &e : s.entries)
            out += e.key + QLatin1Char('=') + e.value + eol;
        // The last section gets its blank line too.
        if (options.blankLineAfterSection)
            out += eol;
    }
    return out;
}

QByteArray IniFile::toBytes(const WriteOptions &options) const
{
    QByteArray out;
    // toUtf8 adds no byte-order mark of its own, so the three bytes are put in front here.
    if (options.byteOrderMark)
        out = QByteArray("\xEF\xBB\xBF");
    out += toText(options).toUtf8();
    return out;
}

bool IniFile::save(const QString &path, const WriteOptions &options, QString *error) const
{
    return WriteFileAtomic(path, toBytes(options), error);
}

QStringList IniFile::sectionNames() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}

bool IniFile::hasSection(QStringView section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(QStringView section, QStringView key) const
{
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (SameName(e.key, key))
                return true;
    return false;
}

QStringList IniFile::keys(QStringView section) const
{
    // A key that occurs twice is listed twice, in the order of the text.
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            out.append(e.key);
    return out;
}

QString IniFile::readString(QStringView section, QStringView key, const QString &fallback) const
{
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (SameName(e.key, key))
                return e.value;
    return fallback;
}

int IniFile::readInteger(QStringView section, QStringView key, int fallback) const
{
    if (!hasKey(section, key))
        return fallback;
    const QString v = readString(section, key).trimmed();
    bool ok = false;
    int n;
    // Hexadecimal is read as unsigned and then converted, so 0xFFFFFFFF gives -1 and $1F gives 31.
    // The decimal branch refuses a number that does not fit an int, and the fallback is returned.
    if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || v.startsWith(QLatin1Char('$')))
        n = static_cast<int>(v.mid(v.startsWith(QLatin1Char('$')) ? 1 : 2).toUInt(&ok, 16));
    else
        n = v.toInt(&ok, 10);
    return ok ? n : fallback;
}

void IniFile::writeString(QStringView section, QStringView key, const QString &value)
{
    Section *s = findSection(section);
    if (!s)
        s = &appendSection(section);
    for (Entry &e : s->entries) {
        // This is the same entry that readString finds, so a later duplicate stays in the list
        // without hiding the new value.
        if (SameName(e.key, key)) {
            e.value = value;
            return;
        }
    }
    s->entries.append(Entry{key.toString(), value});
}

void IniFile::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::eraseSection(QStringView section)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (SameName(m_sections[i].name, section)) {
            m_sections.removeAt(i);
            rebuildIndex();
            return;
        }
    }
}

void IniFile::deleteKey(QStringView section, QStringView key)
{
    if (Section *s = findSection(section)) {
        for (qsizetype i = 0; i < s->entries.size(); ++i) {
            if (SameName(s->entries[i].key, key)) {
                s->entries.removeAt(i);
                return;
            }
        }
    }
}

} // namespace qv
