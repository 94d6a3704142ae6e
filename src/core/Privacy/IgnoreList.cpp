#include "core/Privacy/IgnoreList.h"

#include "core/Common/LangText.h"
#include "platform/TextCodec.h"

#include <QMutex>
#include <QMultiHash>

namespace qv {

namespace {

// An ignore list far beyond any real one; the limit only keeps a strange file in bounds.
// A list of this size holds some 100,000 keys; a longer file is read only this far (each key
// costs several times its size in memory) and never written over.
constexpr qint64 kMaxIgnoreListBytes = 16ll << 20;

QString Folded(const QString &key)
{
    return key.toCaseFolded();
}

struct IgnoreState {
    QMutex mutex; // one lock around every lookup, append and save
    bool loaded = false;
    bool partial = false; // the file was longer than the limit: never written over
    QStringList keys;
    // The keys by their case-folded form: the candidates of a lookup, which then compares the
    // location exactly and the value and type without regard to case.
    QMultiHash<QString, qsizetype> folded;

    void add(const QString &key)
    {
        folded.insert(Folded(key), keys.size());
        keys.append(key);
    }
    // Builds the lookup again after a key went (the positions after it moved).
    void reindex()
    {
        folded.clear();
        for (qsizetype i = 0; i < keys.size(); ++i)
            folded.insert(Folded(keys.at(i)), i);
    }
    bool contains(const IPrivacyItem &item) const
    {
        const QString location = item.Location();
        const QString whole = IgnoreKey(item);
        const QString rest = Folded(whole.mid(location.size()));
        for (auto it = folded.constFind(Folded(whole)); it != folded.constEnd() && it.key() == Folded(whole); ++it) {
            const QString &key = keys.at(*it);
            if (key.startsWith(location) && Folded(key.mid(location.size())) == rest)
                return true;
        }
        return false;
    }
};

IgnoreState &Ignore()
{
    static IgnoreState state;
    return state;
}

void LoadLocked(IgnoreState &state)
{
    if (state.loaded)
        return;
    state.loaded = true;
    state.partial = false;
    state.keys.clear();
    state.folded.clear();
    QByteArray bytes;
    if (!ReadFileLimited(IgnoreListFileName(), kMaxIgnoreListBytes, bytes, &state.partial))
        return;
    // Older lists were written in the ANSI code page without a mark; ours carry one.
    const QString text = DecodeText(bytes);
    ForEachLine(QStringView(text), [&state](QStringView line) {
        if (line.isEmpty())
            return;
        state.add(line.toString());
    });
}

// Writes the whole list: UTF-8 with a byte-order mark, CR LF, replaced in one step.
bool SaveLocked(const IgnoreState &state, QString *error)
{
    if (state.partial) {
        // Writing what was read would lose the rest of the file.
        if (error)
            *error = QStringLiteral("%1 is too long to be read whole; it is left as it is")
                         .arg(IgnoreListFileName());
        return false;
    }
    QByteArray out("\xEF\xBB\xBF");
    for (const QString &k : std::as_const(state.keys)) {
        out += k.toUtf8();
        out += "\r\n";
    }
    QString reason;
    if (WriteFileAtomic(IgnoreListFileName(), out, &reason))
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1: %2").arg(IgnoreListFileName(), reason);
    return false;
}

} // namespace

QString IgnoreListFileName()
{
    return UserDataFolder() + QLatin1String("ignorelist.txt");
}

QString IgnoreKey(const IPrivacyItem &Item)
{
    return Item.Location() + Item.Value() + QString::number(int(Item.ItemType()));
}

TIgnoredFinding DescribeIgnoreKey(const QString &Key,
                                  const std::vector<std::pair<TPrivacySearchItemType, QString>> &Criteria)
{
    TIgnoredFinding found;
    found.Key = Key;
    found.Location = Key;
    qsizetype best = 0;
    for (const auto &[type, value] : Criteria) {
        const QString ending = value + QString::number(int(type));
        if (value.isEmpty() || ending.size() <= best || ending.size() >= Key.size() ||
            !Key.endsWith(ending, Qt::CaseInsensitive))
            continue;
        best = ending.size();
        found.Location = Key.left(Key.size() - ending.size());
        found.Value = Key.mid(found.Location.size(), value.size());
        found.Type = type;
        found.Known = true;
    }
    return found;
}

QString ResultRowKey(const IPrivacyItem &Item)
{
    return TypeShortLabel(Item.ItemType()) + Item.Location() + Item.Value();
}

void LoadIgnoreList()
{
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    LoadLocked(state);
}

bool IsIgnored(const IPrivacyItem &Item)
{
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    LoadLocked(state);
    return state.contains(Item);
}

bool AddToIgnoreList(const IPrivacyItem &Item, QString *error)
{
    const QString key = IgnoreKey(Item);
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    // Loading first: writing the whole list without the keys of the file would lose them.
    LoadLocked(state);
    if (state.contains(Item))
        return true;
    state.add(key);
    return SaveLocked(state, error);
}

bool RemoveFromIgnoreList(const QString &key, QString *error)
{
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    LoadLocked(state);
    const qsizetype at = state.keys.indexOf(key);
    if (at < 0) {
        if (error)
            *error = QStringLiteral("not on the ignore list: %1").arg(key);
        return false;
    }
    QStringList before = state.keys;
    state.keys.removeAt(at);
    if (SaveLocked(state, error)) {
        state.reindex();
        return true;
    }
    state.keys = std::move(before); // what the file still holds
    return false;
}

QString IgnoreListProblem()
{
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    LoadLocked(state);
    if (!state.partial)
        return {};
    return QStringLiteral("%1 is larger than %2 MiB: only its first %2 MiB are used, and it is never written "
                          "over, so new findings cannot be ignored; shorten it or move it away")
        .arg(IgnoreListFileName())
        .arg(kMaxIgnoreListBytes >> 20);
}

QStringList IgnoreListKeys()
{
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    LoadLocked(state);
    return state.keys;
}

void ForgetIgnoreList()
{
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    state.loaded = false;
    state.keys.clear();
    state.folded.clear();
}

} // namespace qv
