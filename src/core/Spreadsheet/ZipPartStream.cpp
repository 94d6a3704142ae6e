/*
 * Serves one ZIP member's bytes to a QIODevice reader, copied as they are or inflated on demand.
 * The constructor picks the way from the compression method and opens the device, and readData
 * branches on whether m_inflater exists. Each read moves m_inputPos forward over a view of the
 * compressed bytes, which the stream does not own, so they must outlive it. An exception in
 * readData is kept in m_failure and looks like a normal end, so a caller has to call
 * RethrowFailure once reading has stopped.
 */
#include "core/Spreadsheet/ZipPartStream.h"

#include "core/Scan/ScanBudget.h"

#include <zlib.h>

#include <cstring>

namespace qv {

// The open flag makes the destructor call inflateEnd only for a stream that inflateInit2 accepted;
// when the init fails, the constructor throws with the flag still false.
struct TZipPartStream::TInflater {
    z_stream zs{};
    bool open = false;
    ~TInflater()
    {
        if (open)
            inflateEnd(&zs);
    }
};

TZipPartStream::TZipPartStream(const TLocalFile &member)
    : m_name(member.Name()), m_input(member.CompressedData())
{
    const uint16_t method = member.CentralCommonFileHeader.CompressionMethod;
    if (method == 8) {
        m_inflater = std::make_unique<TInflater>();
        // Negative window bits tell zlib to expect raw deflate data; a ZIP member carries no zlib
        // header or checksum trailer.
        if (inflateInit2(&m_inflater->zs, -MAX_WBITS) != Z_OK)
            throw EZipFileInflateError(QStringLiteral("Inflate error in \"%1\": %2").arg(m_name, "init"));
        m_inflater->open = true;
    } else if (method != 0) {
        throw EZipFileError(QStringLiteral("Member \"%1\" uses an unsupported compression method (%2)")
                                .arg(m_name)
                                .arg(method));
    }
    open(QIODevice::ReadOnly);
}

// Defaulted here because unique_ptr needs the complete TInflater to delete it, and the header only
// declares that type.
TZipPartStream::~TZipPartStream() = default;

void TZipPartStream::RethrowFailure() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

qint64 TZipPartStream::readData(char *data, qint64 maxSize)
{
    if (m_finished || maxSize <= 0)
        return m_finished ? -1 : 0;
    try {
        qint64 got = 0;
        if (!m_inflater) {
            // With 10 stored bytes and a maxSize of 4 the reads give 4, 4 and 2; the next one gets
            // 0 and ends the data below.
            got = qMin<qint64>(maxSize, m_input.size() - m_inputPos);
            TScanBudgetScope::ChargeBytes(got);
            std::memcpy(data, m_input.data() + m_inputPos, size_t(got));
            m_inputPos += got;
        } else {
            z_stream &zs = m_inflater->zs;
            // One call gives at most 1 MiB, so a 3 MiB request comes back short and the reader has
            // to ask again.
            const uInt want = uInt(qMin<qint64>(maxSize, 1 << 20));
            int rc = Z_OK;
            // Blocks that give no output (a stored block's header) are read past at once: a
            // read that returns nothing would look like the end of the data.
            while (got == 0 && rc == Z_OK && m_inputPos < m_input.size()) {
                zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_input.data() + m_inputPos));
                // avail_in is a 32-bit count, so larger input goes in slices of up to 1 GiB.
                zs.avail_in = uInt(qMin<qsizetype>(m_input.size() - m_inputPos, 1 << 30));
                zs.next_out = reinterpret_cast<Bytef *>(data);
                zs.avail_out = want;
                rc = inflate(&zs, Z_NO_FLUSH);
                m_inputPos = reinterpret_cast<const char *>(zs.next_in) - m_input.data();
                got = qint64(want - zs.avail_out);
            }
            if (rc == Z_STREAM_END) {
                // Bytes behind the end of the deflate stream are skipped by moving to the end of
                // the input; the next call then gets nothing and returns -1.
                m_inputPos = m_input.size();
                m_streamEnd = true;
            } else if (got == 0 && m_streamEnd) {
                // nothing after the end of the deflate stream
            } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && got > 0)) {
                if (rc == Z_BUF_ERROR)
                    throw EZipFileInflateError(
                        QStringLiteral("Inflate error in \"%1\": %2").arg(m_name, "unexpected end of data"));
                throw EZipFileInflateError(
                    QStringLiteral("Inflate error in \"%1\": %2")
                        .arg(m_name, QString::fromLatin1(zs.msg ? zs.msg : zError(rc))));
            } else if (got == 0 && m_inputPos >= m_input.size()) {
                throw EZipFileInflateError(
                    QStringLiteral("Inflate error in \"%1\": %2").arg(m_name, "unexpected end of data"));
            }
            TScanBudgetScope::ChargeBytes(got);
        }
        m_produced += got;
        if (got == 0 && m_inputPos >= m_input.size()) {
            m_finished = true;
            return -1;
        }
        return got;
    } catch (...) {
        // The exception is stored rather than let out through QIODevice's own read code. A piece
        // whose charge throws is not counted in m_produced.
        m_failure = std::current_exception();
        m_finished = true;
        return -1;
    }
}

} // namespace qv
