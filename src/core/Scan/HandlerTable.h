#pragma once
// The table of format handlers by file extension: process-wide, filled once at program start
// (RegisterFormatHandlers of core/Formats/FormatHandlers.h) and read without a lock afterwards.

#include "core/Scan/ScanTypes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace qv {

// Raised by RegisterExtensions for an extension that is not "." followed by at least one
// character.
class ERegisterExtensionsError : public std::invalid_argument {
public:
    ERegisterExtensionsError() : std::invalid_argument("RegisterExtensions: invalid extension") {}
};


// Appends one table entry per extension, in order. Every extension must be longer than one
// character and begin with "."; otherwise nothing is appended and ERegisterExtensionsError is
// raised.
void RegisterExtensions(const QStringList &Extensions, const IExtensionHandlerPtr &Handler);

// The extension of a file name (from its last "." after the last "/", with the dot, lower-cased
// in ASCII; empty when there is none).
QString FileExtension(const QString &FileName);

// The last two extensions of a file name (".tar.gz" of "backup.tar.gz"; from the second last
// "." after the last "/", lower-cased in ASCII); empty when the name has fewer than two, or
// the first of them is empty ("a..gz").
QString DoubleExtension(const QString &FileName);

// The handler of the first table entry whose extension is the file name's; null when none.
// A table entry for the name's two-part extension (DoubleExtension, such as ".tar.gz") comes
// first; otherwise the name's last extension counts, as FileExtension has it. Extension (when
// given) receives the extension that was looked up last: the two-part one when it has an
// entry, else the last one.
IExtensionHandlerPtr GetExtensionHandler(const QString &FileName, QString *Extension = nullptr);

// Calls Finalize of every table entry in order; a failure of one is ignored.
void FinalizeHandlers();

// For tests only: while one exists the handler table starts out empty; the table of before is
// put back when it ends. Never while a scan runs.
class TScopedHandlerTable {
public:
    TScopedHandlerTable();
    ~TScopedHandlerTable();
    TScopedHandlerTable(const TScopedHandlerTable &) = delete;
    TScopedHandlerTable &operator=(const TScopedHandlerTable &) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

} // namespace qv
