#pragma once
// The data of the entry a libarchive reader stands at, as a stream a handler reads like a file:
// decompressed as it is read, never held whole, every byte charged to the scan budget.

#include "core/Common/Errors.h"

#include <QIODevice>

struct archive;

namespace qv {

// Data of an entry that turns out damaged, or longer or shorter than the archive states, while a
// handler reads it. It passes through every handler that reads the stream (and through
// containers nested in it) to the handler that made the stream, which fails the container
// it reads at the container's own location, as when the entry cannot be extracted at all.
class EMemberDataError : public EDocumentError {
public:
    using EDocumentError::EDocumentError;
};

class TArchiveDataDevice : public QIODevice {
public:
    // Reads the current entry of Archive (which must outlive the device); opened for reading.
    // StatedSize: what the archive says the entry holds (-1: not said); more, or less by the
    // end, is an EMemberDataError.
    explicit TArchiveDataDevice(struct archive *Archive, qint64 StatedSize = -1,
                                QString DamagedReason = QStringLiteral("Member cannot be extracted"));

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_end; }
    // Bytes decompressed so far.
    qint64 Produced() const { return m_produced; }
    // Decompresses what the reader of the stream left, so the entry is read to its end (and
    // its damage or size is known). Throws EMemberDataError.
    void Drain();

protected:
    qint64 readData(char *Data, qint64 MaxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct archive *m_archive;
    qint64 m_stated;
    QString m_damagedReason;
    qint64 m_produced = 0;
    bool m_end = false;
};

} // namespace qv
