#pragma once
// Mail folders in the mbox format: Thunderbird's folder files (extension-less, each beside an
// index "NAME.msf"; the walk hands them here) and ".mbox" exports. Each message is handed to
// the mail handler as an ".eml" of its own.

#include "core/Formats/ContainerHandler.h"

#include <QtGlobal>

namespace qv {

// Messages longer than this are not read: each fails on its own, the folder goes on.
constexpr qint64 kMaxMboxMessageBytes = 128 * 1024 * 1024;

class TMboxHandler : public TContainerHandler {
public:
    // Messages longer than MaxMessageBytes fail (a narrower bound for tests).
    explicit TMboxHandler(qint64 MaxMessageBytes = kMaxMboxMessageBytes) : m_maxMessageBytes(MaxMessageBytes) {}

    // Reports drScanning with Path, then reads the folder (the file at Path, or the stream's
    // content) as a stream, one message at a time. Message n (counting from 1) gets a
    // drScanning with its location (Path + "/" + n, or Path + "/" + ArchiveName + "/" + n)
    // and goes to the handler of ".eml" files with that chain as its archive name, so its
    // attachments are located as Path/n/attachment; a cancel answer stops before it. A message
    // longer than the bound ends in one drFailed of its own. A file that cannot be
    // opened or read, or that is not an mbox, and nesting deeper than kMaxNestingDepth end in
    // one drFailed with the folder's own location; the budget of the file on disk (one entry per
    // message) running out fails that file, once.
    void CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                   QIODevice *Stream, const TSearchItems &SearchItems,
                   const TPrivacyScanCallback &Callback) override;

private:
    qint64 m_maxMessageBytes;
};

} // namespace qv
