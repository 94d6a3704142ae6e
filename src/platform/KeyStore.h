#pragma once
// The key store that stands in for the per-user registry: typed values under keys, kept in one
// text file in the regedit export format.
//
// The file is $XDG_CONFIG_HOME/Quorvane/registry.reg (~/.config when the variable is unset or
// empty), looked up anew on every call. It is written as UTF-8 without a byte-order mark, with
// LF line ends:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\SOFTWARE\Quorvane]
//   "Language"=dword:00000001
//   "HomePageURL"="https://example.org/"
//   "LastScanDate"=hex:00,00,00,00,00,00,00,00
//
// Reading also takes UTF-16 (with or without byte-order mark, as regedit writes it), CR LF and
// lone CR line ends, hex values continued over lines ending in "\", "hex(n):" values of any
// type (REG_SZ and REG_DWORD in that form are recognised; the others are kept as they are),
// "@" for the unnamed value, "[-key]" and "\"name\"=-" deletions and ";" comments.
//
// A file that does not parse reads as empty. It is never overwritten: before the next write it
// is moved aside to "registry.reg.corrupt-<date>-<time>" and a new file is started.
// Every write holds a lock file beside the store, reads the file again, changes it and replaces
// it whole, so writers in several processes never lose each other's values.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>

namespace qv {

enum class RegValueKind {
    String, // REG_SZ
    DWord,  // REG_DWORD
    Binary, // REG_BINARY
    Other,  // any other type, kept as its raw bytes and type number
};

struct RegValue {
    RegValueKind kind = RegValueKind::String;
    QString text;      // String
    quint32 dword = 0; // DWord
    QByteArray bytes;  // Binary, Other
    quint32 type = 0;  // Other: the registry type number ("hex(type):")

    static RegValue String(const QString &text);
    static RegValue DWord(quint32 value);
    static RegValue Binary(const QByteArray &bytes);

    friend bool operator==(const RegValue &, const RegValue &) = default;
};

// The content of one store file in memory. Key paths and value names are compared without
// regard to case; keys and values keep their order and the spelling they were first given.
class RegDocument {
public:
    static constexpr char16_t kHeader[] = u"Windows Registry Editor Version 5.00";

    // Replaces the content with the parsed text. When the text does not parse, the content is
    // left empty and false is returned. The text does not parse when a line is none of: blank,
    // comment, header (first line only, optional), key line, value line under a key; when a
    // value is malformed (unclosed quote, bad hex byte, dword longer than 8 digits, ...); when
    // the text holds a NUL; or when it ends inside a continued value.
    bool Parse(QStringView text);

    // The file form described at the top of this header.
    QString ToText() const;

    void Clear();

    // A key exists when it was created or when one of its sub-keys exists.
    bool KeyExists(QStringView path) const;
    // Key paths and value names that the file form cannot carry are refused (false): a path that
    // is empty, starts with "-" or a blank, ends with a blank, or holds a line break or a NUL; a
    // name that holds a line break or a NUL.
    static bool IsWritableKeyPath(QStringView path);
    static bool IsWritableValueName(QStringView name);
    bool CreateKey(const QString &path);
    // Removes the key and every key below it.
    void DeleteKey(QStringView path);

    const RegValue *Value(QStringView path, QStringView name) const;
    // Creates the key when it is missing.
    bool SetValue(const QString &path, const QString &name, const RegValue &value);
    // False when there was no such value.
    bool DeleteValue(QStringView path, QStringView name);

    QStringList KeyPaths() const;
    QStringList ValueNames(QStringView path) const;

private:
    struct NamedValue {
        quint64 order = 0;
        QString name;
        RegValue value;
    };
    struct Key {
        quint64 order = 0;
        QString path;
        std::map<QString, NamedValue> values; // by case-folded name
    };

    Key &EnsureKey(const QString &path);
    const Key *FindKey(QStringView path) const;

    std::map<QString, Key> m_keys; // by case-folded path
    quint64 m_nextOrder = 0;
};

namespace KeyStore {

// Reading stops here; a longer file does not parse, and a write that would make the file
// longer is refused.
inline constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// The store file as the environment names it now.
QString FilePath();

enum class FileState {
    Missing,    // no file: reads as empty
    Ok,         // parsed
    Corrupt,    // does not parse or is too long: reads as empty, moved aside before a write
    Unreadable, // exists but cannot be read, or is no regular file: reads as empty, never written over
};

// The store file read and parsed (without taking the lock: the file is always replaced whole).
FileState Load(const QString &path, RegDocument &doc);

// Each call reads the file anew. Reads of a missing, unreadable or corrupt file find nothing.
std::optional<RegValue> ReadValue(QStringView keyPath, QStringView name);
bool KeyExists(QStringView keyPath);

// Writes report whether the change reached the file. An unchanged document is not rewritten.
bool WriteValue(const QString &keyPath, const QString &name, const RegValue &value);
bool CreateKey(const QString &keyPath);
bool DeleteValue(const QString &keyPath, const QString &name);
// Why the last write of this thread did not reach the file, in words for the user; empty after
// one that did.
QString LastWriteError();

} // namespace KeyStore

} // namespace qv
