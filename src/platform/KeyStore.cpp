/*
 * Keeps registry-like keys and values in one text file in the .reg format. RegDocument is the form
 * in memory: Parse fills it from text and ToText writes it out; its maps are keyed by case-folded
 * names, while an order number preserves the sequence in which things were added. The KeyStore
 * functions load the file afresh for each call. Changes pass through Modify, which locks, loads,
 * applies the change and writes when the text differs, moving a file that did not parse aside
 * first. Reads take no lock and see an unreadable or damaged file as empty.
 */
#include "platform/KeyStore.h"

#include "platform/FileLock.h"
#include "platform/TextCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace qv {

// The three factories fill the one field that belongs to their kind; DataText picks the field to
// write by that kind.
RegValue RegValue::String(const QString &text)
{
    RegValue v;
    v.kind = RegValueKind::String;
    v.text = text;
    return v;
}

RegValue RegValue::DWord(quint32 value)
{
    RegValue v;
    v.kind = RegValueKind::DWord;
    v.dword = value;
    return v;
}

RegValue RegValue::Binary(const QByteArray &bytes)
{
    RegValue v;
    v.kind = RegValueKind::Binary;
    v.bytes = bytes;
    return v;
}

namespace {

constexpr quint32 kRegSz = 1;
constexpr quint32 kRegBinary = 3;
constexpr quint32 kRegDword = 4;

// Names are looked up by this folded form; the spelling first given is stored beside it for
// writing.
QString Fold(QStringView s)
{
    return s.toString().toCaseFolded();
}

bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView Trimmed(QStringView s)
{
    while (!s.isEmpty() && IsSpace(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && IsSpace(s.back()))
        s.chop(1);
    return s;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// 1 to 8 hex digits, nothing else.
bool ParseHex32(QStringView s, quint32 &out)
{
    // Eight digits fill 32 bits, so the limit keeps the shift below from pushing digits out.
    if (s.isEmpty() || s.size() > 8)
        return false;
    quint32 v = 0;
    for (QChar c : s) {
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<quint32>(d);
    }
    out = v;
    return true;
}

// "2a,00, ff": comma-separated bytes of exactly two hex digits; empty text is no bytes.
bool ParseHexBytes(QStringView s, QByteArray &out)
{
    out.clear();
    s = Trimmed(s);
    if (s.isEmpty())
        return true;
    out.reserve(s.size() / 3 + 1);
    qsizetype i = 0;
    while (true) {
        // An item runs to the next comma or to the end. A trailing comma leaves an empty item,
        // which is not two digits and so fails the text.
        const qsizetype comma = s.indexOf(u',', i);
        const QStringView item = Trimmed(s.sliced(i, (comma < 0 ? s.size() : comma) - i));
        if (item.size() != 2)
            return false;
        const int hi = HexDigit(item[0]);
        const int lo = HexDigit(item[1]);
        if (hi < 0 || lo < 0)
            return false;
        out.append(static_cast<char>((hi << 4) | lo));
        if (comma < 0)
            return true;
        i = comma + 1;
    }
}

// A quoted string starting at s[pos] == '"', with \\ and \" escaped. Any other backslash is
// kept as it stands. pos ends after the closing quote.
bool ParseQuoted(QStringView s, qsizetype &pos, QString &out)
{
    out.clear();
    if (pos >= s.size() || s[pos] != u'"')
        return false;
    ++pos;
    while (pos < s.size()) {
        const QChar c = s[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        // An escape is taken as one step of two characters, so a quote that follows an escaped
        // backslash still closes the string.
        if (c == u'\\' && pos + 1 < s.size() && (s[pos + 1] == u'\\' || s[pos + 1] == u'"')) {
            out.append(s[pos + 1]);
            pos += 2;
            continue;
        }
        out.append(c);
        ++pos;
    }
    return false;
}

QString Quote(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out.append(u'"');
    for (QChar c : s) {
        // These are the two characters that ParseQuoted unescapes: C:\a is written as C:\\a.
        if (c == u'\\' || c == u'"')
            out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
    return out;
}

QByteArray Utf16LE(const QString &text, bool terminate)
{
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    if (terminate)
        out.append(2, '\0');
    return out;
}

// REG_SZ bytes to text: UTF-16LE with its one terminating NUL dropped.
QString TextFromRegSz(const QByteArray &bytes)
{
    QString out;
    const qsizetype n = bytes.size() / 2;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        out.append(QChar(static_cast<char16_t>(lo | (hi << 8))));
    }
    // One NUL goes because Utf16LE adds one when it terminates; further NULs belong to the text
    // and survive a round trip.
    if (out.endsWith(QChar(0)))
        out.chop(1);
    return out;
}

// A value's data after the "=": the value, or nothing when it does not parse. Sets remove for
// the "-" of a deletion.
std::optional<RegValue> ParseData(QStringView data, bool &remove)
{
    remove = false;
    if (data == u"-") {
        remove = true;
        // The empty value means success here, since nullopt tells the caller that the line is
        // wrong.
        return RegValue{};
    }
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        QString text;
        // Characters after the closing quote spoil the value: "a"b is refused.
        if (!ParseQuoted(data, pos, text) || pos != data.size())
            return std::nullopt;
        return RegValue::String(text);
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        quint32 v = 0;
        if (!ParseHex32(Trimmed(data.sliced(6)), v))
            return std::nullopt;
        return RegValue::DWord(v);
    }
    if (!data.startsWith(u"hex", Qt::CaseInsensitive))
        return std::nullopt;
    // After hex comes an optional type in brackets and then a colon: hex: is binary, and hex(4):
    // names type 4. The type itself is a hex number.
    QStringView rest = data.sliced(3);
    quint32 type = kRegBinary;
    if (rest.startsWith(u'(')) {
        const qsizetype close = rest.indexOf(u')');
        if (close < 0 || !ParseHex32(rest.sliced(1, close - 1), type))
            return std::nullopt;
        rest = rest.sliced(close + 1);
    }
    if (!rest.startsWith(u':'))
        return std::nullopt;
    QByteArray bytes;
    if (!ParseHexBytes(rest.sliced(1), bytes))
        return std::nullopt;
    if (type == kRegBinary)
        return RegValue::Binary(bytes);
    // hex(4):1f,00,00,00 is the dword 31, which is written back as dword:0000001f.
    if (type == kRegDword && bytes.size() == 4)
        return RegValue::DWord(qFromLittleEndian<quint32>(bytes.constData()));
    if (type == kRegSz && bytes.size() % 2 == 0)
        return RegValue::String(TextFromRegSz(bytes));
    // What fits none of the kinds above, such as hex(1) with an odd number of bytes, keeps its
    // type number and raw bytes, so that DataText can write the same data again.
    RegValue v;
    v.kind = RegValueKind::Other;
    v.type = type;
    v.bytes = bytes;
    return v;
}

void AppendHex(QString &out, qsizetype prefixLength, const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    // The column counts from the start of the line, so the caller passes the length of what stands
    // before the bytes. For @=hex: that is 6; a byte with its comma adds 3, so the 24th byte
    // brings it to 78 and the backslash takes the 79th column. Continuation lines start at 2 and
    // take 25 bytes.
    qsizetype column = prefixLength;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.append(QLatin1Char(digits[b >> 4]));
        out.append(QLatin1Char(digits[b & 15]));
        column += 2;
        // Comma and line break go between bytes, not after the last: a backslash at the very end
        // would make Parse join the next line to this value.
        if (i + 1 < bytes.size()) {
            out.append(u',');
            ++column;
            // Lines stay under 80 columns, as regedit keeps them.
            if (column >= 76) {
                out.append(QStringLiteral("\\\n  "));
                column = 2;
            }
        }
    }
}

QString DataText(const RegValue &v, qsizetype prefixLength)
{
    switch (v.kind) {
    case RegValueKind::String:
        // Text that would break the line (or be cut at a NUL) goes in the REG_SZ byte form.
        if (!v.text.contains(u'\n') && !v.text.contains(u'\r') && !v.text.contains(QChar(0)))
            return Quote(v.text);
        {
            // The terminating NUL is written out here, and TextFromRegSz takes it off again.
            QString out = QStringLiteral("hex(1):");
            AppendHex(out, prefixLength + out.size(), Utf16LE(v.text, true));
            return out;
        }
    case RegValueKind::DWord:
        return QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
    case RegValueKind::Binary: {
        QString out = QStringLiteral("hex:");
        AppendHex(out, prefixLength + out.size(), v.bytes);
        return out;
    }
    case RegValueKind::Other: {
        QString out = QStringLiteral("hex(%1):").arg(v.type, 0, 16);
        AppendHex(out, prefixLength + out.size(), v.bytes);
        return out;
    }
    }
    return {};
}

} // namespace

// ---- RegDocument ----------------------------------------------------------------------------

void RegDocument::Clear()
{
    m_keys.clear();
    m_nextOrder = 0;
}

RegDocument::Key &RegDocument::EnsureKey(const QString &path)
{
    // The first spelling of a path wins and fixes its place; a later call in other letter case
    // returns the same key. Keys and values draw their order from one counter.
    auto [it, inserted] = m_keys.try_emplace(Fold(path));
    if (inserted) {
        it->second.order = m_nextOrder++;
        it->second.path = path;
    }
    return it->second;
}

const RegDocument::Key *RegDocument::FindKey(QStringView path) const
{
    const auto it = m_keys.find(Fold(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

bool RegDocument::KeyExists(QStringView path) const
{
    const QString folded = Fold(path);
    if (m_keys.count(folded))
        return true;
    // A key also exists when something is stored below it. The map is ordered, so the first entry
    // not less than the prefix tells whether there is one. The backslash keeps ab from passing for
    // a child of a.
    const QString prefix = folded + u'\\';
    const auto it = m_keys.lower_bound(prefix);
    return it != m_keys.end() && it->first.startsWith(prefix);
}

namespace {

bool HasLineBreakOrNul(QStringView s)
{
    return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0));
}

} // namespace

bool RegDocument::IsWritableKeyPath(QStringView path)
{
    // A path has to survive being written as [path] and parsed again: a leading - would read as a
    // deletion, outer spaces would be trimmed off, and a line break would split the line.
    return !path.isEmpty() && path.front() != u'-' && !IsSpace(path.front()) && !IsSpace(path.back()) &&
           !HasLineBreakOrNul(path);
}

bool RegDocument::IsWritableValueName(QStringView name)
{
    // An empty name passes: it is the default value, written as @.
    return !HasLineBreakOrNul(name);
}

bool RegDocument::CreateKey(const QString &path)
{
    if (!IsWritableKeyPath(path))
        return false;
    EnsureKey(path);
    return true;
}

void RegDocument::DeleteKey(QStringView path)
{
    const QString folded = Fold(path);
    m_keys.erase(folded);
    // The keys below this one share the prefix and lie together in the map, so the loop can stop
    // at the first entry without it.
    const QString prefix = folded + u'\\';
    auto it = m_keys.lower_bound(prefix);
    while (it != m_keys.end() && it->first.startsWith(prefix))
        it = m_keys.erase(it);
}

const RegValue *RegDocument::Value(QStringView path, QStringView name) const
{
    const Key *key = FindKey(path);
    if (!key)
        return nullptr;
    const auto it = key->values.find(Fold(name));
    // The pointer leads into the document, so it must not be used after the value is deleted or
    // the document is cleared.
    return it == key->values.end() ? nullptr : &it->second.value;
}

bool RegDocument::SetValue(const QString &path, const QString &name, const RegValue &value)
{
    if (!IsWritableKeyPath(path) || !IsWritableValueName(name))
        return false;
    Key &key = EnsureKey(path);
    auto [it, inserted] = key.values.try_emplace(Fold(name));
    // Overwriting keeps the value's place and the spelling of its name; deleting it and setting it
    // again moves it to the end.
    if (inserted) {
        it->second.order = m_nextOrder++;
        it->second.name = name;
    }
    it->second.value = value;
    return true;
}

bool RegDocument::DeleteValue(QStringView path, QStringView name)
{
    const auto k = m_keys.find(Fold(path));
    if (k == m_keys.end())
        return false;
    // The key stays, even when its last value goes.
    return k->second.values.erase(Fold(name)) > 0;
}

QStringList RegDocument::KeyPaths() const
{
    std::vector<const Key *> keys;
    keys.reserve(m_keys.size());
    for (const auto &[folded, key] : m_keys)
        keys.push_back(&key);
    // The map runs in the order of the folded names; sorting by order gives back the sequence in
    // which the keys were added.
    std::sort(keys.begin(), keys.end(), [](const Key *a, const Key *b) { return a->order < b->order; });
    QStringList out;
    for (const Key *k : keys)
        out.append(k->path);
    return out;
}

QStringList RegDocument::ValueNames(QStringView path) const
{
    const Key *key = FindKey(path);
    if (!key)
        return {};
    std::vector<const NamedValue *> values;
    for (const auto &[folded, v] : key->values)
        values.push_back(&v);
    std::sort(values.begin(), values.end(),
              [](const NamedValue *a, const NamedValue *b) { return a->order < b->order; });
    QStringList out;
    for (const NamedValue *v : values)
        out.append(v->name);
    return out;
}

bool RegDocument::Parse(QStringView text)
{
    Clear();
    // ToText writes no NUL, since paths and names refuse it and strings that hold one go out as
    // hex bytes. Text with one is turned down before a line is read.
    if (text.contains(QChar(0)))
        return false;

    enum class Where { Start, NoKey, InKey, InDeletedKey };
    Where where = Where::Start;
    Key *current = nullptr;
    QString pending; // a value line continued with "\"
    bool continuing = false;
    bool ok = true;

    const auto handleLine = [&](QStringView line) -> bool {
        if (line.isEmpty() || line.startsWith(u';'))
            return true;
        // The header counts on the first line that is neither empty nor a comment. It is not
        // required: another first line goes on to be read as a key line or a value line.
        if (where == Where::Start) {
            where = Where::NoKey;
            if (line == QStringView(kHeader) || line == u"REGEDIT4")
                return true;
        }
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return false;
            QStringView path = line.sliced(1, line.size() - 2);
            const bool remove = path.startsWith(u'-');
            if (remove)
                path = path.sliced(1);
            path = Trimmed(path);
            if (!IsWritableKeyPath(path))
                return false;
            if (remove) {
                DeleteKey(path);
                // The key that current points at may be among those just deleted.
                current = nullptr;
                where = Where::InDeletedKey;
            } else {
                current = &EnsureKey(path.toString());
                where = Where::InKey;
            }
            return true;
        }
        // A value line: "name"=data or @=data.
        QString name;
        qsizetype pos = 0;
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (!ParseQuoted(line, pos, name)) {
            return false;
        }
        while (pos < line.size() && IsSpace(line[pos]))
            ++pos;
        if (pos >= line.size() || line[pos] != u'=')
            return false;
        bool remove = false;
        // The data is parsed before the section is looked at, so a malformed value fails the text
        // even under a deleted key.
        const std::optional<RegValue> value = ParseData(Trimmed(line.sliced(pos + 1)), remove);
        if (!value)
            return false;
        if (where == Where::InDeletedKey)
            return true; // values under a deleted key are dropped, as regedit drops them
        // A value line before the first key has nowhere to go and fails the text.
        if (where != Where::InKey)
            return false;
        if (remove)
            DeleteValue(current->path, name);
        else
            SetValue(current->path, name, *value);
        return true;
    };

    ForEachLine(text, [&](QStringView raw) {
        // The callback returns nothing, so after a failure the remaining lines are passed over
        // here.
        if (!ok)
            return;
        QStringView line = Trimmed(raw);
        if (continuing) {
            pending.append(line);
        } else if (line.endsWith(u'\\') && (line.startsWith(u'"') || line.startsWith(u'@'))) {
            pending = line.toString();
            continuing = true;
        }
        if (continuing) {
            if (pending.endsWith(u'\\')) {
                pending.chop(1);
                return;
            }
            continuing = false;
            ok = handleLine(pending);
            pending.clear();
            return;
        }
        ok = handleLine(line);
    });
    // Text that ends in the middle of a continued value counts as a failure too. The document is
    // emptied so that the caller does not work on half of it.
    if (!ok || continuing) {
        Clear();
        return false;
    }
    return true;
}

QString RegDocument::ToText() const
{
    std::vector<const Key *> keys;
    keys.reserve(m_keys.size());
    for (const auto &[folded, key] : m_keys)
        keys.push_back(&key);
    std::sort(keys.begin(), keys.end(), [](const Key *a, const Key *b) { return a->order < b->order; });

    QString out;
    out.append(QStringView(kHeader));
    out.append(u'\n');
    std::vector<const NamedValue *> values;
    for (const Key *key : keys) {
        out.append(u'\n');
        out.append(u'[');
        out.append(key->path);
        out.append(QStringLiteral("]\n"));
        values.clear();
        for (const auto &[folded, v] : key->values)
            values.push_back(&v);
        std::sort(values.begin(), values.end(),
                  [](const NamedValue *a, const NamedValue *b) { return a->order < b->order; });
        for (const NamedValue *v : values) {
            // The length of the prefix is passed on so that long hex data wraps at the right
            // column.
            const QString prefix = v->name.isEmpty() ? QStringLiteral("@=") : Quote(v->name) + u'=';
            out.append(prefix);
            out.append(DataText(v->value, prefix.size()));
            out.append(u'\n');
        }
    }
    return out;
}

// ---- The store file -------------------------------------------------------------------------

namespace KeyStore {

namespace {

// The bytes of a store file as text: by byte-order mark; else UTF-8 when the bytes are valid
// UTF-8 without NUL; else UTF-16 when the bytes plainly are, else the ANSI code page. UTF-16 cut
// to an odd length is damaged: nothing.
std::optional<QString> DecodeStore(const QByteArray &bytes)
{
    const BomInfo bom = DetectBom(bytes);
    const bool utf16 = bom.encoding == TextEncoding::Utf16LE || bom.encoding == TextEncoding::Utf16BE;
    if (bom.length > 0 || bytes.contains('\0')) {
        // UTF-16 takes two bytes per unit, so 7 bytes after the mark mean a cut file. Bytes with a
        // NUL but no mark are held to the same rule; a UTF-8 mark is exempt.
        if ((utf16 || bom.length == 0) && (bytes.size() - bom.length) % 2 != 0)
            return std::nullopt;
        return DecodeTextSniffing(bytes);
    }
    // Modify writes UTF-8 without a mark, so its own files take this path. Stateless makes a
    // sequence cut off at the end count as an error instead of being held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeTextSniffing(bytes);
}

// Moves a file that did not parse out of the way under a name of its own.
bool MoveAside(const QString &path)
{
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    for (int i = 0; i < 1000; ++i) {
        const QString target = i == 0 ? base : base + QStringLiteral("-%1").arg(i);
        // exists() follows links and is false for a dangling one, so the link is asked about
        // separately. A taken name gets -1, -2 and so on, up to -999.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        return QFile::rename(path, target);
    }
    return false;
}

// Reads the file under the lock, lets change() alter it and writes it back when it changed.
thread_local QString LastError;

// Returns false so that a caller can store the reason and give up in one statement.
bool Failed(const QString &why)
{
    LastError = why;
    return false;
}

template <typename Change> bool Modify(Change &&change)
{
    LastError.clear();
    const QString path = FilePath();
    const QString folder = QFileInfo(path).absolutePath();
    // The folder has to come first, because the lock file is created in it.
    if (!QDir().mkpath(folder))
        return Failed(QStringLiteral("cannot create the folder %1").arg(folder));
    // The lock is held until the function returns, so that no other process using it can write
    // between this load and the write below.
    FileLock lock(path);
    if (!lock.locked())
        return Failed(QStringLiteral("cannot lock %1: %2").arg(path, lock.failure()));
    RegDocument doc;
    const FileState state = Load(path, doc);
    // Going on here would replace a file whose content could not be seen. A missing file is no
    // error: the change starts from an empty document.
    if (state == FileState::Unreadable)
        return Failed(QStringLiteral("cannot read %1").arg(path));
    // A file that did not parse reads as empty: a change that leaves it empty touches nothing.
    const QString before = doc.ToText();
    if (!change(doc))
        return Failed(QStringLiteral("the change was refused"));
    const QString after = doc.ToText();
    // Setting a value to what it already holds ends here, without a write.
    if (after == before)
        return true;
    const QByteArray bytes = after.toUtf8();
    // Load reads no more than this and reports a longer file as corrupt, so such a file must not
    // be written.
    if (bytes.size() > kMaxFileBytes)
        return Failed(QStringLiteral("%1 would grow too long").arg(path));
    // The damaged file is moved before the write, which would otherwise replace its content.
    if (state == FileState::Corrupt && !MoveAside(path))
        return Failed(QStringLiteral("cannot move the damaged %1 aside").arg(path));
    QString reason;
    if (!WriteFileAtomic(path, bytes, &reason))
        return Failed(QStringLiteral("cannot write %1: %2").arg(path, reason));
    return true;
}

} // namespace

QString FilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset and an empty variable are treated alike.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quorvane/registry.reg");
}

FileState Load(const QString &path, RegDocument &doc)
{
    doc.Clear();
    const QFileInfo info(path);
    // A dangling link does not exist by exists(), but it is not a missing file either, so it goes
    // on to the read below.
    if (!info.exists() && !info.isSymLink())
        return FileState::Missing;
    // Only a regular file is opened: a FIFO would block, a device would never end.
    if (info.exists() && !info.isFile())
        return FileState::Unreadable;
    QByteArray bytes;
    bool truncated = false;
    if (!ReadFileLimited(path, kMaxFileBytes, bytes, &truncated)) {
        // A dangling link holds nothing worth keeping: treat it as a damaged file.
        return info.isSymLink() && !info.exists() ? FileState::Corrupt : FileState::Unreadable;
    }
    // The part that was read might still parse, and the next write would then lose the rest.
    if (truncated)
        return FileState::Corrupt;
    const std::optional<QString> text = DecodeStore(bytes);
    // Parse empties the document when it fails, so doc holds content only when the result is Ok.
    return text && doc.Parse(*text) ? FileState::Ok : FileState::Corrupt;
}

std::optional<RegValue> ReadValue(QStringView keyPath, QStringView name)
{
    RegDocument doc;
    // The state is ignored: a missing file gives an empty document, and so no value. Without the
    // lock, this relies on the writer replacing the file in one step.
    Load(FilePath(), doc);
    const RegValue *v = doc.Value(keyPath, name);
    if (!v)
        return std::nullopt;
    // The value is copied out, since the document it lies in ends with this call.
    return *v;
}

bool KeyExists(QStringView keyPath)
{
    RegDocument doc;
    Load(FilePath(), doc);
    return doc.KeyExists(keyPath);
}

bool WriteValue(const QString &keyPath, const QString &name, const RegValue &value)
{
    return Modify([&](RegDocument &doc) { return doc.SetValue(keyPath, name, value); });
}

bool CreateKey(const QString &keyPath)
{
    // A key that exists only through its subkeys counts as present, so no entry of its own is
    // added for it.
    return Modify([&](RegDocument &doc) { return doc.KeyExists(keyPath) || doc.CreateKey(keyPath); });
}

bool DeleteValue(const QString &keyPath, const QString &name)
{
    return Modify([&](RegDocument &doc) {
        // The result is dropped on purpose: deleting a value that is not there succeeds and leaves
        // the text unchanged.
        doc.DeleteValue(keyPath, name);
        return true;
    });
}

QString LastWriteError()
{
    // The text is kept per thread and cleared at the start of a change, so it must be read on the
    // thread that made the change and before its next one.
    return LastError;
}

} // namespace KeyStore

} // namespace qv
