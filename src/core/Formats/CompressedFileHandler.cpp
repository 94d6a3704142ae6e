#include "core/Formats/CompressedFileHandler.h"

#include "core/Common/Errors.h"
#include "core/Common/StreamRead.h"
#include "core/Formats/ArchiveData.h"
#include "core/Formats/ArchiveHandler.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/Nesting.h"
#include "core/Scan/ScanBudget.h"
#include "platform/SafeOpen.h"

#include <QBuffer>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace qv {

namespace {

enum class TCompression { Gzip, Bzip2, Xz, Zstd, Lzma, Compress };

// The compression an extension names (extensions come lower-cased, so ".Z" is ".z").
TCompression CompressionOf(const QString &Extension)
{
    static const struct {
        const char *Extension;
        TCompression Compression;
    } kCompressions[] = {
        {".gz", TCompression::Gzip},  {".bz2", TCompression::Bzip2},  {".xz", TCompression::Xz},
        {".zst", TCompression::Zstd}, {".lzma", TCompression::Lzma}, {".z", TCompression::Compress},
    };
    for (const auto &c : kCompressions)
        if (Extension == QLatin1String(c.Extension))
            return c.Compression;
    throw EDocumentError(QStringLiteral("No decompressor for \"%1\" files").arg(Extension));
}

// libarchive's code of the filter that undoes a compression.
int FilterCode(TCompression Compression)
{
    switch (Compression) {
    case TCompression::Gzip:
        return ARCHIVE_FILTER_GZIP;
    case TCompression::Bzip2:
        return ARCHIVE_FILTER_BZIP2;
    case TCompression::Xz:
        return ARCHIVE_FILTER_XZ;
    case TCompression::Zstd:
        return ARCHIVE_FILTER_ZSTD;
    case TCompression::Lzma:
        return ARCHIVE_FILTER_LZMA;
    case TCompression::Compress:
        return ARCHIVE_FILTER_COMPRESS;
    }
    return ARCHIVE_FILTER_NONE;
}

// One libarchive reader of raw (unarchived) data behind one decompression filter.
class TDecompressor {
public:
    explicit TDecompressor(TCompression Compression) : m_archive(archive_read_new()), m_compression(Compression)
    {
        if (!m_archive)
            throw EDocumentError(QStringLiteral("Cannot create a decompressor"));
        int rc = archive_read_support_format_raw(m_archive);
        // ARCHIVE_WARN means an outside program would do the work: not used.
        if (rc == ARCHIVE_OK)
            rc = archive_read_support_filter_by_code(m_archive, FilterCode(Compression));
        if (rc != ARCHIVE_OK) {
            archive_read_free(m_archive);
            throw EDocumentError(QStringLiteral("Decompression not available"));
        }
    }
    ~TDecompressor() { archive_read_free(m_archive); }
    TDecompressor(const TDecompressor &) = delete;
    TDecompressor &operator=(const TDecompressor &) = delete;

    // The descriptor still belongs to the caller's QFile, which must stay open until ReadAll is
    // done.
    void OpenFd(int Fd) { Check(archive_read_open_fd(m_archive, Fd, 64 * 1024)); }
    // libarchive reads straight from this buffer, so Bytes must stay alive and unchanged until
    // ReadAll has returned.
    void OpenMemory(const QByteArray &Bytes)
    {
        Check(archive_read_open_memory(m_archive, Bytes.constData(), size_t(Bytes.size())));
    }

    // Moves to the decompressed content: a stream after this call (Handle).
    void Start()
    {
        archive_entry *e = nullptr;
        Check(archive_read_next_header(m_archive, &e));
        // The raw format takes any bytes; only the named compression is read.
        if (archive_filter_code(m_archive, 0) != FilterCode(m_compression))
            throw EDocumentError(QStringLiteral("Not a compressed file of this kind"));
        // libarchive undoes the compression as often as it finds it; a file compressed twice
        // would hand on the innermost content under the name of the middle one.
        if (archive_filter_count(m_archive) > 2)
            throw EDocumentError(QStringLiteral("Compressed more than once"));
    }
    struct archive *Handle() const { return m_archive; }

private:
    // A warning lets the work go on; the reason is taken from the reader at once, while it still
    // describes this call.
    void Check(int rc)
    {
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
            throw EDocumentError(QStringLiteral("Cannot decompress: ") + ErrorString());
    }
    QString ErrorString() const
    {
        // libarchive returns null when it has no message, hence the fallback text.
        const char *s = archive_error_string(m_archive);
        return s ? QString::fromLocal8Bit(s) : QStringLiteral("damaged data");
    }

    struct archive *m_archive;
    TCompression m_compression;
};

void Report(const TPrivacyScanCallback &Callback, TPrivacyScanStatus Status, const QString &Location,
            bool &Cancel, const QString &Reason = QString())
{
    if (Callback)
        Callback(Status, Location, IPrivacyItemPtr(), Cancel, 0, Reason);
}

} // namespace

// "docs/notes.txt.gz" gives "notes.txt" and "notes" stays "notes". A bare ".gz" gives an empty
// name, for which CheckFile looks up no handler.
QString DecompressedMemberName(const QString &Name)
{
    const QString last = Name.mid(Name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? last : last.left(dot);
}

void TCompressedFileHandler::CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                                       QIODevice *Stream, const TSearchItems &SearchItems,
                                       const TPrivacyScanCallback &Callback)
{
    bool cancel = false;
    Report(Callback, drScanning, Path, cancel);
    if (cancel)
        return;
    const QString location = MemberLocation(Path, ArchiveName);
    const TNestingGuard nesting;
    if (nesting.exceeded()) {
        Report(Callback, drFailed, location, cancel, QStringLiteral("Mails and archives are nested too deeply"));
        return;
    }
    const QString name = DecompressedMemberName(ArchiveName.isEmpty() ? Path : ArchiveName);
    QString extension;
    const IExtensionHandlerPtr handler = name.isEmpty() ? nullptr : GetExtensionHandler(name, &extension);
    if (!handler)
        return; // nothing would read what it holds
    TScanBudgetScope budget;
    try {
        TDecompressor decompressor(CompressionOf(Extension));
        std::unique_ptr<QFile> file;
        QByteArray compressed;
        if (Stream) {
            if (!Stream->isSequential())
                Stream->seek(0);
            compressed = ReadStreamLimited(*Stream, kMaxArchiveStreamBytes);
            decompressor.OpenMemory(compressed);
        } else {
            QString error;
            file = OpenRegularFileForReading(Path, &error);
            if (!file)
                throw EDocumentError(error);
            decompressor.OpenFd(file->handle());
        }
        decompressor.Start();
        const QString member = ArchiveName.isEmpty() ? name : ArchiveName + QLatin1Char('/') + name;
        Report(Callback, drScanning, MemberLocation(Path, member), cancel);
        if (cancel)
            return;
        // Decompressed as the handler reads it, whatever its size, within the budget; damage
        // the handler did not reach is found by reading on to the end.
        TArchiveDataDevice data(decompressor.Handle(), -1, QStringLiteral("Cannot decompress"));
        try {
            handler->CheckFile(extension, Path, member, &data, SearchItems, Callback);
            data.Drain();
        } catch (const EMemberDataError &error) {
            throw EDocumentError(error.message()); // this file fails, at its own location
        }
    } catch (const EScanCancelled &) {
        if (!budget.owner())
            throw; // the scan stops; the file on disk neither failed nor was read whole
    } catch (const EBudgetExceeded &e) {
        if (!budget.owner())
            throw; // the file on disk fails, once, where its budget was opened
        Report(Callback, drFailed, location, cancel, e.message());
    } catch (const EMemberDataError &) {
        throw; // the stream's own container fails, where the stream was made
    } catch (const EDocumentError &e) {
        Report(Callback, drFailed, location, cancel, e.message());
    } catch (const std::exception &e) {
        Report(Callback, drFailed, location, cancel, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace qv
