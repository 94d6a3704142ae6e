#include "core/Formats/ArchiveHandler.h"

#include "core/Common/Errors.h"
#include "core/Common/StreamRead.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/Nesting.h"
#include "platform/CodePage.h"
#include "platform/SafeOpen.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <unistd.h>

#include <limits>
#include <optional>
#include <vector>

// How an archive is read.
//
// libarchive reads forward only: an entry's header, then (maybe) its data, then the next
// header. The handler still lists the whole archive before it hands out the first member, as
// the reports promise (an archive that cannot be listed fails before any member is handed out, and then
// no member at all), so every archive is read twice:
//  1. the listing pass reads every header and never touches member data; ZIP (through its
//     central directory) and 7z (through its header database) and non-solid RAR seek past the
//     data, so listing costs no decompression;
//  2. the extraction pass opens the archive again and walks the headers up to the last member
//     that has a handler; those members are read into one reused memory buffer, the others
//     are skipped. Every header must name what the listing saw, else the archive changed in
//     between and fails.
// A member without a handler is never handed to anyone. In ZIP and non-solid RAR it is never
// decompressed either. A solid RAR decompresses every member it passes (libarchive cannot skip
// inside a solid stream), in both passes; that work counts against the decompression bound by
// the members' stated sizes. In 7z the members before a wanted one are decompressed and dropped
// rather than skipped (libarchive 3.6 loses its place in a folder after skipping a member of a
// multiple of 1 MiB); a 7z folder is usually solid, so that work is needed anyway, and it counts
// against the bound by the bytes produced.

namespace qv {

namespace {

enum class TArchiveKind { Zip, SevenZip, Rar };

std::optional<TArchiveKind> KindOf(const QString &Extension)
{
    if (Extension == QLatin1String(".zip"))
        return TArchiveKind::Zip;
    if (Extension == QLatin1String(".7z"))
        return TArchiveKind::SevenZip;
    if (Extension == QLatin1String(".rar"))
        return TArchiveKind::Rar;
    return std::nullopt;
}

// ---- the bound of the work one archive on disk may cause ----------------------------------

struct TBudget {
    qint64 BytesLeft = 0;
    qint64 EntriesLeft = 0;
};

thread_local TBudget *tBudget = nullptr;

// The outermost archive of a thread opens the budget; archives nested in it (directly or
// through a mail) share it.
class TBudgetScope {
public:
    explicit TBudgetScope(const TArchiveLimits &Limits)
    {
        if (!tBudget) {
            m_own.BytesLeft = Limits.MaxDecompressedBytes;
            m_own.EntriesLeft = Limits.MaxEntries;
            tBudget = &m_own;
            m_owner = true;
        }
    }
    ~TBudgetScope()
    {
        if (m_owner)
            tBudget = nullptr;
    }
    TBudgetScope(const TBudgetScope &) = delete;
    TBudgetScope &operator=(const TBudgetScope &) = delete;

    static void ChargeBytes(qint64 bytes)
    {
        if (bytes < 0 || bytes > tBudget->BytesLeft)
            throw EDocumentError(QStringLiteral("Archive expands beyond the decompression bound"));
        tBudget->BytesLeft -= bytes;
    }
    static void ChargeEntry()
    {
        if (tBudget->EntriesLeft <= 0)
            throw EDocumentError(QStringLiteral("Archive holds too many entries"));
        --tBudget->EntriesLeft;
    }

private:
    TBudget m_own;
    bool m_owner = false;
};

// ---- where the archive's bytes come from --------------------------------------------------

struct TSource {
    int Fd = -1;      // the archive file, when read from disk
    QByteArray Bytes; // else its content
};

// The first bytes of the archive (for the RAR main header).
QByteArray Head(const TSource &Source, qsizetype count)
{
    if (Source.Fd < 0)
        return Source.Bytes.left(count);
    QByteArray out(count, '\0');
    const ssize_t got = ::pread(Source.Fd, out.data(), static_cast<size_t>(count), 0);
    out.resize(got > 0 ? static_cast<qsizetype>(got) : 0);
    return out;
}

// Whether a RAR archive is solid (its members decompressed as one stream, so that passing a
// member means decompressing it). Anything that cannot be read as a RAR 4 or RAR 5 main
// header counts as solid.
bool RarIsSolid(QByteArrayView head)
{
    static constexpr char kRar4[] = "Rar!\x1a\x07\x00";
    static constexpr char kRar5[] = "Rar!\x1a\x07\x01\x00";
    if (head.startsWith(QByteArrayView(kRar5, 8))) {
        qsizetype pos = 8 + 4; // signature, header CRC32
        const auto vint = [&](quint64 &value) {
            value = 0;
            for (int shift = 0; shift < 64; shift += 7) {
                if (pos >= head.size())
                    return false;
                const quint8 b = static_cast<quint8>(head[pos++]);
                value |= quint64(b & 0x7f) << shift;
                if (!(b & 0x80))
                    return true;
            }
            return false;
        };
        quint64 size, type, flags, skip, archiveFlags;
        if (!vint(size) || !vint(type) || type != 1 || !vint(flags))
            return true;
        if ((flags & 0x01) && !vint(skip)) // extra area size
            return true;
        if ((flags & 0x02) && !vint(skip)) // data size
            return true;
        if (!vint(archiveFlags))
            return true;
        return (archiveFlags & 0x04) != 0;
    }
    if (head.startsWith(QByteArrayView(kRar4, 7))) {
        if (head.size() < 12 || static_cast<quint8>(head[9]) != 0x73)
            return true;
        const unsigned flags = static_cast<quint8>(head[10]) | (static_cast<quint8>(head[11]) << 8);
        return (flags & 0x0008) != 0;
    }
    return true;
}

// ---- a small owner of one libarchive reader -----------------------------------------------

class TArchiveReader {
public:
    enum TNext { Entry, End, Failed };

    explicit TArchiveReader(TArchiveKind Kind) : m_archive(archive_read_new())
    {
        if (!m_archive)
            throw EDocumentError(QStringLiteral("Cannot create an archive reader"));
        int rc = ARCHIVE_FATAL;
        switch (Kind) {
        case TArchiveKind::Zip:
            // Reads the central directory; needs a seekable source, which both sources are.
            rc = archive_read_support_format_zip_seekable(m_archive);
            break;
        case TArchiveKind::SevenZip:
            rc = archive_read_support_format_7zip(m_archive);
            break;
        case TArchiveKind::Rar:
            rc = archive_read_support_format_rar(m_archive);
            if (rc == ARCHIVE_OK)
                rc = archive_read_support_format_rar5(m_archive);
            break;
        }
        if (rc != ARCHIVE_OK) {
            archive_read_free(m_archive);
            throw EDocumentError(QStringLiteral("Archive format not available"));
        }
    }
    ~TArchiveReader() { archive_read_free(m_archive); }
    TArchiveReader(const TArchiveReader &) = delete;
    TArchiveReader &operator=(const TArchiveReader &) = delete;

    bool Open(const TSource &Source)
    {
        if (Source.Fd >= 0) {
            if (::lseek(Source.Fd, 0, SEEK_SET) != 0)
                return false;
            return archive_read_open_fd(m_archive, Source.Fd, 64 * 1024) == ARCHIVE_OK;
        }
        return archive_read_open_memory(m_archive, Source.Bytes.constData(),
                                        static_cast<size_t>(Source.Bytes.size())) == ARCHIVE_OK;
    }

    // The next header; a warning (a name that needed a lossy conversion) still gives the entry.
    TNext Next(archive_entry *&e)
    {
        const int rc = archive_read_next_header(m_archive, &e);
        if (rc == ARCHIVE_EOF)
            return End;
        if (rc == ARCHIVE_OK || rc == ARCHIVE_WARN)
            return e ? Entry : Failed;
        return Failed;
    }

    // Reads the current entry's data into Buffer (replacing what it held); more than
    // kMaxArchiveMemberBytes - 1 bytes is a member that lied about its size and fails.
    void ReadData(QByteArray &Buffer, qint64 StatedSize)
    {
        constexpr qsizetype kMax = kMaxArchiveMemberBytes - 1;
        qsizetype got = 0;
        Buffer.resize(static_cast<qsizetype>(qBound<qint64>(4096, StatedSize + 1, kMax + 1)));
        for (;;) {
            if (got == Buffer.size()) {
                if (got > kMax)
                    throw EDocumentError(QStringLiteral("Member is larger than stated"));
                Buffer.resize(qMin<qsizetype>(got * 2, kMax + 1));
            }
            const la_ssize_t n =
                archive_read_data(m_archive, Buffer.data() + got, static_cast<size_t>(Buffer.size() - got));
            if (n < 0)
                throw EDocumentError(QStringLiteral("Member cannot be extracted"));
            if (n == 0)
                break;
            TBudgetScope::ChargeBytes(n);
            got += static_cast<qsizetype>(n);
        }
        // Short data (a member continued in a volume that is not there, a truncated archive)
        // is not scanned as if it were the member.
        if (got > kMax || (StatedSize >= 0 && got != StatedSize))
            throw EDocumentError(QStringLiteral("Member size differs from the stated size"));
        Buffer.resize(got);
    }

    // Decompresses the current entry's data and drops it, counting it against the bound.
    void Discard()
    {
        char scratch[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(m_archive, scratch, sizeof scratch);
            if (n < 0)
                throw EDocumentError(QStringLiteral("Member cannot be extracted"));
            if (n == 0)
                return;
            TBudgetScope::ChargeBytes(n);
        }
    }

    // What libarchive said of the last failure.
    QString ErrorString() const
    {
        const char *s = archive_error_string(m_archive);
        return s ? QString::fromLocal8Bit(s) : QStringLiteral("not a readable archive");
    }

private:
    struct archive *m_archive;
};

// The entry's path inside the archive as text: UTF-8 when libarchive can give it so, else
// the raw bytes (UTF-8 when they are valid UTF-8, else the ANSI code page).
QString EntryName(archive_entry *e)
{
    if (const char *utf8 = archive_entry_pathname_utf8(e))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(e)) {
        const QByteArrayView bytes(raw);
        return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : DecodeAnsi(bytes);
    }
    if (const wchar_t *wide = archive_entry_pathname_w(e))
        return QString::fromWCharArray(wide);
    return {};
}

// Stated uncompressed size, or -1 when the archive does not state it.
qint64 StatedSize(archive_entry *e)
{
    return archive_entry_size_is_set(e) ? static_cast<qint64>(archive_entry_size(e)) : -1;
}

// Charges a member a reader has to decompress only to get past it; a member of unknown size
// cannot be bounded and fails.
void ChargePassedMember(qint64 size)
{
    TBudgetScope::ChargeBytes(size < 0 ? std::numeric_limits<qint64>::max() : size);
}

// The content of an archive that arrives as a stream.
QByteArray StreamBytes(QIODevice &Stream)
{
    if (auto *buffer = qobject_cast<QBuffer *>(&Stream)) {
        if (buffer->data().size() > kMaxArchiveStreamBytes)
            throw EDocumentError(QStringLiteral("File is too large"));
        return buffer->data(); // shared, not copied
    }
    if (!Stream.isSequential())
        Stream.seek(0);
    return ReadStreamLimited(Stream, kMaxArchiveStreamBytes);
}

struct TListing {
    std::vector<QString> Names;   // every entry's name, in the reader's order
    std::vector<QString> Members; // the member list: the name, or empty when not extracted
    bool Listed = false;          // some entry is not empty
};

bool Report(const TPrivacyScanCallback &Callback, TPrivacyScanStatus Status, const QString &Location,
            const QString &Reason = QString())
{
    bool cancel = false;
    if (Callback)
        Callback(Status, Location, IPrivacyItemPtr(), cancel, 0, Reason);
    return cancel;
}

// An archive that cannot be opened or listed.
EDocumentError ListingError(const TArchiveReader &Reader)
{
    return EDocumentError(QStringLiteral("GetListOfFiles: ") + Reader.ErrorString());
}

// Lists the archive; throws when it cannot be opened or listed.
void GetListOfFiles(TArchiveKind Kind, const TSource &Source, bool Solid, TListing &Listing)
{
    TArchiveReader reader(Kind);
    if (!reader.Open(Source))
        throw ListingError(reader);
    for (;;) {
        archive_entry *e = nullptr;
        const TArchiveReader::TNext next = reader.Next(e);
        if (next == TArchiveReader::End)
            break;
        if (next == TArchiveReader::Failed)
            throw ListingError(reader);
        TBudgetScope::ChargeEntry();
        const QString name = EntryName(e);
        const qint64 size = StatedSize(e);
        const bool member = archive_entry_filetype(e) != AE_IFDIR && size >= 0 &&
                            size < kMaxArchiveMemberBytes && !name.isEmpty();
        Listing.Names.push_back(name);
        Listing.Members.push_back(member ? name : QString());
        Listing.Listed = Listing.Listed || member;
        // The next header lies behind this entry's data, which a solid RAR decompresses.
        if (Solid)
            ChargePassedMember(size);
    }
}

void ScanArchive(TArchiveKind Kind, const TSource &Source, const QString &Path, const QString &ArchiveName,
                 const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback)
{
    const bool solidRar = Kind == TArchiveKind::Rar && RarIsSolid(Head(Source, 64));
    TListing listing;
    GetListOfFiles(Kind, Source, solidRar, listing);
    if (!listing.Listed)
        return;

    // The handlers of the listed members; the archive is read only as far as the last of them.
    std::vector<IExtensionHandlerPtr> handlers(listing.Members.size());
    std::vector<QString> extensions(listing.Members.size());
    std::optional<size_t> last;
    for (size_t i = 0; i < listing.Members.size(); ++i) {
        if (listing.Members[i].isEmpty())
            continue;
        handlers[i] = GetExtensionHandler(listing.Members[i], &extensions[i]);
        if (handlers[i])
            last = i;
    }
    if (!last)
        return;

    TArchiveReader reader(Kind);
    if (!reader.Open(Source))
        throw EDocumentError(QStringLiteral("Archive cannot be opened again"));
    QByteArray content;
    QBuffer memory; // one stream for the whole loop
    for (size_t i = 0; i <= *last; ++i) {
        archive_entry *e = nullptr;
        if (reader.Next(e) != TArchiveReader::Entry || EntryName(e) != listing.Names[i])
            throw EDocumentError(QStringLiteral("Archive changed while it was read"));
        if (!handlers[i]) {
            if (Kind == TArchiveKind::SevenZip) {
                // libarchive 3.6 loses its place in a 7z folder when it skips an entry whose
                // size is a multiple of 1 MiB and the next entry is read; decompressing the
                // entry instead keeps it in step (a solid folder needs that work anyway).
                reader.Discard();
            } else if (solidRar) {
                ChargePassedMember(StatedSize(e)); // skipping it means decompressing it
            }
            continue;
        }
        const QString &entry = listing.Members[i];
        const QString member = ArchiveName.isEmpty() ? entry : ArchiveName + QLatin1Char('/') + entry;
        if (Report(Callback, drScanning, MemberLocation(Path, member)))
            break;
        if (archive_entry_is_encrypted(e))
            throw EDocumentError(QStringLiteral("Member is encrypted"));
        memory.close();
        reader.ReadData(content, StatedSize(e));
        memory.setBuffer(&content);
        memory.open(QIODevice::ReadOnly);
        handlers[i]->CheckFile(extensions[i], Path, member, &memory, SearchItems, Callback);
    }
    memory.close();
}

} // namespace

void TArchiveHandler::CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                               QIODevice *Stream, const TSearchItems &SearchItems,
                               const TPrivacyScanCallback &Callback)
{
    if (Report(Callback, drScanning, Path))
        return;
    TNestingGuard nesting;
    if (nesting.exceeded()) {
        Report(Callback, drFailed, Path, QStringLiteral("Mails and archives are nested too deeply"));
        return;
    }
    TSource source;
    std::unique_ptr<QFile> file;
    if (!Stream) {
        QString error;
        file = OpenRegularFileForReading(Path, &error);
        if (!file) {
            Report(Callback, drFailed, Path, error);
            return;
        }
        source.Fd = file->handle();
    }
    try {
        const std::optional<TArchiveKind> kind = KindOf(Extension);
        if (!kind)
            throw EDocumentError(QStringLiteral("GetListOfFiles: unknown extension ") + Extension);
        if (Stream)
            source.Bytes = StreamBytes(*Stream);
        TBudgetScope budget(m_limits);
        ScanArchive(*kind, source, Path, ArchiveName, SearchItems, Callback);
    } catch (const EDocumentError &e) {
        Report(Callback, drFailed, Path, e.message());
    } catch (const std::exception &e) {
        Report(Callback, drFailed, Path, QString::fromLocal8Bit(e.what()));
    }
}

IExtensionHandlerPtr MakeArchiveHandler(const TArchiveLimits &Limits)
{
    return std::make_shared<TArchiveHandler>(Limits);
}

} // namespace qv
