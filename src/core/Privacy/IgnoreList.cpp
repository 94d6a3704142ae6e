#include "core/Privacy/IgnoreList.h"

#include "core/Common/LangText.h"
#include "platform/TextCodec.h"

#include <QMutex>
#include <QSet>

namespace qv {

namespace {

// An ignore list far beyond any real one; the limit only keeps a strange file in bounds.
constexpr qint64 kMaxIgnoreListBytes = 256ll << 20;

struct IgnoreState {
    QMutex mutex; // one lock around every lookup, append and save
    bool loaded = false;
    bool partial = false; // the file was longer than the limit: never written over
    QStringList keys;
    QSet<QString> folded;
};

IgnoreState &Ignore()
{
    static IgnoreState state;
    return state;
}

QString Folded(const QString &key)
{
    return key.toCaseFolded();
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
        const QString key = line.toString();
        state.keys.append(key);
        state.folded.insert(Folded(key));
    });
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
    const QString key = Folded(IgnoreKey(Item));
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    LoadLocked(state);
    return state.folded.contains(key);
}

bool AddToIgnoreList(const IPrivacyItem &Item)
{
    const QString key = IgnoreKey(Item);
    IgnoreState &state = Ignore();
    QMutexLocker lock(&state.mutex);
    // Loading first: writing the whole list without the keys of the file would lose them.
    LoadLocked(state);
    const QString folded = Folded(key);
    if (state.folded.contains(folded))
        return true;
    state.keys.append(key);
    state.folded.insert(folded);
    if (state.partial)
        return false; // writing what was read would lose the rest of the file
    QByteArray out("\xEF\xBB\xBF");
    for (const QString &k : std::as_const(state.keys)) {
        out += k.toUtf8();
        out += "\r\n";
    }
    return WriteFileAtomic(IgnoreListFileName(), out);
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
