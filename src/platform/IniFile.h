#pragma once
// An in-memory INI text: ordered sections of ordered Key=Value entries, names compared
// without regard to case. Serves the criteria file, settings.ini, the language files and the
// encrypted INI texts; each caller chooses how the text is written.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace qv {

// How an INI text is written.
struct IniWriteOptions {
    bool byteOrderMark = true; // UTF-8 byte-order mark first
    bool crlf = true;          // CR LF line ends, else LF
    bool blankLineAfterSection = true;
};

class IniFile {
public:
    // Reading stops at this many bytes of a file: nothing we read legitimately comes near it.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    using WriteOptions = IniWriteOptions;

    IniFile() = default;

    // Replaces the content with the text. Each line is trimmed; empty lines and lines that
    // begin with ';' are skipped; a line that begins with '[' and has ']' after it opens the
    // section named by the trimmed text between them (a repeated name continues the earlier
    // section); other lines inside a section are split at the first '=' into key and value,
    // both trimmed. Lines before the first section and lines without '=' are not entries.
    void parse(QStringView text);

    // Reads a file (byte-order mark decides UTF-8 or UTF-16, else the ANSI code page; at most
    // kMaxFileBytes are read). Returns false and leaves the object empty when it cannot be read.
    bool load(const QString &path);

    QString toText(const WriteOptions &options = {}) const;
    QByteArray toBytes(const WriteOptions &options = {}) const;
    // Writes atomically; the previous file survives a failed write.
    bool save(const QString &path, const WriteOptions &options = {}, QString *error = nullptr) const;

    void clear()
    {
        m_sections.clear();
        m_index.clear();
    }
    bool isEmpty() const { return m_sections.isEmpty(); }

    QStringList sectionNames() const;
    bool hasSection(QStringView section) const;
    bool hasKey(QStringView section, QStringView key) const;
    QStringList keys(QStringView section) const;
    const QList<Section> &sections() const { return m_sections; }

    // The first entry of the key, or fallback when the section or the key is missing.
    QString readString(QStringView section, QStringView key, const QString &fallback = {}) const;
    // The value as a decimal (or 0x hexadecimal) integer; fallback when missing or not a number.
    int readInteger(QStringView section, QStringView key, int fallback) const;

    // Replaces the first entry of the key, or appends it; a missing section is appended.
    void writeString(QStringView section, QStringView key, const QString &value);
    void writeInteger(QStringView section, QStringView key, int value);

    void eraseSection(QStringView section);
    void deleteKey(QStringView section, QStringView key);

private:
    Section *findSection(QStringView name);
    const Section *findSection(QStringView name) const;

    Section &appendSection(QStringView name);
    void rebuildIndex();

    QList<Section> m_sections;
    QHash<QString, qsizetype> m_index; // case-folded section name -> position
};

} // namespace qv
