/*
 * Keeps a process-wide list of extension and handler pairs and finds the handler for a file name.
 * Registration appends to the list, lookups scan it from the front, and finalizing walks all of
 * it. Names are lower-cased in ASCII before the comparison but registered extensions are stored as
 * given, so they must be registered in lower case to be found.
 */
#include "core/Scan/HandlerTable.h"

#include <utility>
#include <vector>

namespace qv {

namespace {

struct TableEntry {
    IExtensionHandlerPtr Handler;
    QString Extension;
};

// The list is created on first use, so registration works even while other static objects are
// still being initialised.
std::vector<TableEntry> &Table()
{
    static std::vector<TableEntry> table;
    return table;
}

QString AsciiLower(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return out;
}

} // namespace

void RegisterExtensions(const QStringList &Extensions, const IExtensionHandlerPtr &Handler)
{
    // All extensions are checked before the first is stored, so a bad one such as "." or "zip"
    // leaves the table unchanged.
    for (const QString &ext : Extensions) {
        if (ext.size() <= 1 || !ext.startsWith(QLatin1Char('.')))
            throw ERegisterExtensionsError();
    }
    for (const QString &ext : Extensions)
        Table().push_back({Handler, ext});
}

QString FileExtension(const QString &FileName)
{
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "/a.d/b" has its dot at 2 and its slash at
    // 4, so there is no extension.
    if (dot < 0 || dot < slash)
        return {};
    return AsciiLower(QStringView(FileName).sliced(dot));
}

QString DoubleExtension(const QString &FileName)
{
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype last = FileName.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 must stop here, because the next search would start at -1, which Qt takes as the
    // last character.
    if (last <= 0 || last < slash)
        return {};
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'), last - 1);
    if (dot < 0 || dot < slash || dot + 1 == last)
        return {};
    return AsciiLower(QStringView(FileName).sliced(dot));
}

namespace {

// The earliest entry wins when an extension was registered twice.
IExtensionHandlerPtr Lookup(const QString &ext)
{
    for (const TableEntry &entry : Table()) {
        if (entry.Extension == ext)
            return entry.Handler;
    }
    return nullptr;
}

} // namespace

IExtensionHandlerPtr GetExtensionHandler(const QString &FileName, QString *Extension)
{
    // A two-part extension (".tar.gz") is only ever in the table for itself; every other name
    // is looked up by its last extension as before.
    const QString twoPart = DoubleExtension(FileName);
    if (!twoPart.isEmpty()) {
        if (IExtensionHandlerPtr handler = Lookup(twoPart)) {
            if (Extension)
                *Extension = twoPart;
            return handler;
        }
    }
    const QString ext = FileExtension(FileName);
    if (Extension)
        *Extension = ext;
    if (ext.isEmpty())
        return nullptr;
    return Lookup(ext);
}

// A handler registered for several extensions has Finalize called once for each of them, so it
// must bear repeated calls.
void FinalizeHandlers()
{
    for (const TableEntry &entry : Table()) {
        try {
            if (entry.Handler)
                entry.Handler->Finalize();
        } catch (...) {
            // One handler's failure to let go of its resources must not keep the others'.
        }
    }
}

struct TScopedHandlerTable::Saved {
    std::vector<TableEntry> Entries;
};

TScopedHandlerTable::TScopedHandlerTable() : m_saved(std::make_unique<Saved>(Saved{std::exchange(Table(), {})})) {}

// Entries registered during this object's life are dropped when the saved ones return.
TScopedHandlerTable::~TScopedHandlerTable()
{
    Table() = std::move(m_saved->Entries);
}

} // namespace qv
