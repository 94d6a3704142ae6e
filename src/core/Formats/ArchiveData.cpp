#include "core/Formats/ArchiveData.h"

#include "core/Scan/ScanBudget.h"

#include <archive.h>

namespace qv {

TArchiveDataDevice::TArchiveDataDevice(struct archive *Archive, qint64 StatedSize, QString DamagedReason)
    : m_archive(Archive), m_stated(StatedSize), m_damagedReason(std::move(DamagedReason))
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TArchiveDataDevice::readData(char *Data, qint64 MaxSize)
{
    if (m_end || MaxSize <= 0)
        return 0;
    const la_ssize_t n = archive_read_data(m_archive, Data, size_t(MaxSize));
    if (n < 0) {
        m_end = true;
        const char *why = archive_error_string(m_archive);
        throw EMemberDataError(m_damagedReason.contains(QLatin1String(": ")) || !why
                                   ? m_damagedReason
                                   : m_damagedReason + QStringLiteral(": ") + QString::fromLocal8Bit(why));
    }
    if (n == 0) {
        m_end = true;
        // Short data (a member continued in a volume that is not there, a truncated archive)
        // is not scanned as if it were the member.
        if (m_stated >= 0 && m_produced != m_stated)
            throw EMemberDataError(QStringLiteral("Member size differs from the stated size"));
        return 0;
    }
    if (m_stated >= 0 && m_produced + n > m_stated) {
        m_end = true;
        throw EMemberDataError(QStringLiteral("Member is larger than stated"));
    }
    // A charge beyond the budget passes through the reading handler to the file on disk.
    TScanBudgetScope::ChargeBytes(n);
    m_produced += n;
    return qint64(n);
}

void TArchiveDataDevice::Drain()
{
    char scratch[64 * 1024];
    while (!m_end)
        readData(scratch, sizeof scratch);
}

} // namespace qv
