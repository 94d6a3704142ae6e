#include "core/Formats/ArchiveHandler.h"
#include "core/Formats/SevenZipHeader.h"

#include "core/Common/Errors.h"
#include "core/Common/StreamRead.h"
#include "core/Scan/HandlerTable.h"
#include "core/Scan/Nesting.h"
#include "core/Formats/ArchiveData.h"
#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"
#include "platform/SafeOpen.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFile>
#include <QHash>

#include <archive.h>
#include <archive_entry.h>

#include <unistd.h>

#include <cstring>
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
// A compressed tar is one stream, solid like a solid RAR: passing a member decompresses it, and
// the members passed count by their stated sizes. A plain tar on disk is read with seeks past
// the data of the members that are not wanted.

namespace qv {

namespace {

enum class TArchiveKind { Zip, SevenZip, Rar, Tar, TarGzip, TarBzip2, TarXz, TarZstd };

std::optional<TArchiveKind> KindOf(const QString &Extension)
{
    static const struct {
        const char *Extension;
        TArchiveKind Kind;
    } kKinds[] = {
        {".zip", TArchiveKind::Zip},         {".7z", TArchiveKind::SevenZip},    {".rar", TArchiveKind::Rar},
        {".tar", TArchiveKind::Tar},         {".tar.gz", TArchiveKind::TarGzip}, {".tgz", TArchiveKind::TarGzip},
        {".tar.bz2", TArchiveKind::TarBzip2}, {".tbz2", TArchiveKind::TarBzip2}, {".tar.xz", TArchiveKind::TarXz},
        {".txz", TArchiveKind::TarXz},       {".tar.zst", TArchiveKind::TarZstd},
        {".tzst", TArchiveKind::TarZstd},
    };
    for (const auto &k : kKinds) {
        if (Extension == QLatin1String(k.Extension))
            return k.Kind;
    }
    return std::nullopt;
}

bool IsTar(TArchiveKind Kind)
{
    return Kind == TArchiveKind::Tar || Kind == TArchiveKind::TarGzip || Kind == TArchiveKind::TarBzip2 ||
           Kind == TArchiveKind::TarXz || Kind == TArchiveKind::TarZstd;
}

// A compressed tar is one stream: getting past a member means decompressing it.
bool IsCompressedTar(TArchiveKind Kind)
{
    return IsTar(Kind) && Kind != TArchiveKind::Tar;
}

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

// ---- a 7z archive's header database --------------------------------------------------------
//
// libarchive unpacks a 7z archive's whole header (every entry's name and attributes) and builds
// its table of entries when it reads the first entry, before anything can be refused; a small
// archive can declare a header of gigabytes (60,000 names of 10,000 characters pack into a few
// hundred kilobytes), or a hundred million entries in a packed header of two kilobytes. The
// header is read here first (core/Formats/SevenZipHeader.h): its size, and the counts of
// entries, blocks and streams it declares.

// Headers that unpack to more than this fail the archive.
constexpr quint64 kMaxSevenZipHeaderBytes = 128ull << 20;

// Reads count bytes at offset of the archive (fewer at its end).
QByteArray ReadAt(const TSource &Source, quint64 offset, qsizetype count)
{
    if (Source.Fd < 0) {
        if (offset >= quint64(Source.Bytes.size()))
            return {};
        return Source.Bytes.mid(qsizetype(offset), count);
    }
    if (offset > quint64(std::numeric_limits<off_t>::max()))
        return {};
    QByteArray out(count, '\0');
    const ssize_t got = ::pread(Source.Fd, out.data(), static_cast<size_t>(count), off_t(offset));
    out.resize(got > 0 ? static_cast<qsizetype>(got) : 0);
    return out;
}

// ---- the entries a ZIP archive's end record declares ---------------------------------------
//
// libarchive reads a ZIP archive's whole central directory into its own table at the first
// entry, as it does a 7z header; the count its end record (or ZIP64 end record) declares is read
// here first, so an archive of more entries than the budget allows is refused before that.

quint64 ArchiveSize(const TSource &Source)
{
    if (Source.Fd < 0)
        return quint64(Source.Bytes.size());
    const off_t end = ::lseek(Source.Fd, 0, SEEK_END);
    return end > 0 ? quint64(end) : 0;
}

// The largest entry count the end records declare; nothing when there is no end record.
std::optional<quint64> ZipDeclaredEntries(const TSource &Source)
{
    const quint64 size = ArchiveSize(Source);
    const quint64 tailSize = qMin<quint64>(size, 22 + 65535);
    const QByteArray tail = ReadAt(Source, size - tailSize, qsizetype(tailSize));
    const auto le = [](QByteArrayView b, qsizetype at, int bytes) {
        quint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | static_cast<quint8>(b[at + i]);
        return v;
    };
    const qsizetype eocd = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (eocd < 0 || tail.size() - eocd < 22)
        return std::nullopt;
    quint64 entries = qMax(le(tail, eocd + 8, 2), le(tail, eocd + 10, 2));
    const quint64 eocdAt = size - tailSize + quint64(eocd);
    if (eocdAt >= 20) {
        const QByteArray locator = ReadAt(Source, eocdAt - 20, 20);
        if (locator.size() == 20 && locator.startsWith(QByteArrayView("PK\x06\x07", 4))) {
            const QByteArray record = ReadAt(Source, le(locator, 8, 8), 56);
            if (record.size() == 56 && record.startsWith(QByteArrayView("PK\x06\x06", 4)))
                entries = qMax(entries, qMax(le(record, 24, 8), le(record, 32, 8)));
        }
    }
    return entries;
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
        case TArchiveKind::Tar:
        case TArchiveKind::TarGzip:
        case TArchiveKind::TarBzip2:
        case TArchiveKind::TarXz:
        case TArchiveKind::TarZstd:
            rc = archive_read_support_format_tar(m_archive);
            // Only a filter built into libarchive answers ARCHIVE_OK; one that would run an
            // outside program answers ARCHIVE_WARN and counts as not available.
            if (rc == ARCHIVE_OK && Kind == TArchiveKind::TarGzip)
                rc = archive_read_support_filter_gzip(m_archive);
            else if (rc == ARCHIVE_OK && Kind == TArchiveKind::TarBzip2)
                rc = archive_read_support_filter_bzip2(m_archive);
            else if (rc == ARCHIVE_OK && Kind == TArchiveKind::TarXz)
                rc = archive_read_support_filter_xz(m_archive);
            else if (rc == ARCHIVE_OK && Kind == TArchiveKind::TarZstd)
                rc = archive_read_support_filter_zstd(m_archive);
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

    // The current entry's data as a stream.
    struct archive *Handle() const { return m_archive; }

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
            TScanBudgetScope::ChargeBytes(n);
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
    TScanBudgetScope::ChargeBytes(size < 0 ? std::numeric_limits<qint64>::max() : size);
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

// What the listing pass keeps of each entry: a hash of its raw name (for the extraction pass to
// see that it meets the same entries), and the name itself only for the members that will be
// handed out, so the listing never holds a copy of every name.
struct TListedEntry {
    size_t NameHash = 0;
    QString Member;               // the name of a member with a handler, else empty
    IExtensionHandlerPtr Handler; // its handler
    QString Extension;            // its extension, as the handler table has it
    QString Skipped;              // why a member with a name some handler reads is passed over
};

struct TListing {
    std::vector<TListedEntry> Entries; // every entry, in the reader's order
    qint64 LongNames = 0;              // entries left out for a name beyond kMaxMemberNameBytes
};

// The entry's raw name as libarchive holds it (no copy), and its length.
QByteArrayView RawName(archive_entry *e)
{
    if (const char *utf8 = archive_entry_pathname_utf8(e))
        return QByteArrayView(utf8, qsizetype(std::strlen(utf8)));
    if (const char *raw = archive_entry_pathname(e))
        return QByteArrayView(raw, qsizetype(std::strlen(raw)));
    return {};
}

size_t NameHash(archive_entry *e)
{
    const QByteArrayView raw = RawName(e);
    if (raw.isEmpty() && archive_entry_pathname_w(e))
        return qHash(EntryName(e)); // only a wide name: short (checked by the caller)
    return qHashBits(raw.data(), size_t(raw.size()), 0x51);
}

// The name's length in bytes as stored (wide names counted in their UTF-8 length bound).
qsizetype NameBytes(archive_entry *e)
{
    const QByteArrayView raw = RawName(e);
    if (!raw.isEmpty())
        return raw.size();
    if (const wchar_t *wide = archive_entry_pathname_w(e))
        return qsizetype(std::wcslen(wide)) * 4;
    return 0;
}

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
        TScanBudgetScope::ChargeEntry();
        const qint64 size = StatedSize(e);
        TListedEntry entry;
        if (NameBytes(e) > kMaxMemberNameBytes) {
            ++Listing.LongNames; // never copied, never extracted
        } else {
            entry.NameHash = NameHash(e);
            // A tar also holds links, devices and FIFOs, which have no content of their own.
            const bool file = IsTar(Kind) ? archive_entry_filetype(e) == AE_IFREG
                                          : archive_entry_filetype(e) != AE_IFDIR;
            const QString name = EntryName(e);
            if (!name.isEmpty()) {
                entry.Handler = GetExtensionHandler(name, &entry.Extension);
                if (entry.Handler)
                    entry.Member = name;
                // A link, device or FIFO of a tar under a name some handler reads: it has no
                // content of its own, and is said to be passed over.
                if (entry.Handler && !file && archive_entry_filetype(e) != AE_IFDIR) {
                    entry.Handler.reset();
                    entry.Skipped = QStringLiteral("Not a regular file");
                }
            }
        }
        Listing.Entries.push_back(std::move(entry));
        // The next header lies behind this entry's data, which a solid RAR decompresses.
        if (Solid)
            ChargePassedMember(size);
    }
}

// Hands out the members up to the last one with a handler; false when a report was answered
// with a cancel.
bool ExtractMembers(TArchiveKind Kind, const TSource &Source, bool solid, const TListing &listing,
                    size_t last, const QString &Path, const QString &ArchiveName,
                    const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback);

void ScanArchive(TArchiveKind Kind, const TSource &Source, const QString &Path, const QString &ArchiveName,
                 const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback)
{
    const bool solid = (Kind == TArchiveKind::Rar && RarIsSolid(Head(Source, 64))) || IsCompressedTar(Kind);
    if (Kind == TArchiveKind::SevenZip && Head(Source, 6) == QByteArrayView("7z\xbc\xaf\x27\x1c", 6)) {
        // (Bytes that are no 7z archive at all are left to libarchive, which says so.)
        const quint64 left = quint64(qMax<qint64>(0, TScanBudgetScope::EntriesLeft()));
        const TSevenZipCounts counts = ReadSevenZipCounts(
            [&Source](quint64 offset, qsizetype count) { return ReadAt(Source, offset, count); },
            kMaxSevenZipHeaderBytes, left);
        if (counts.Largest() > left)
            throw EBudgetExceeded(QStringLiteral("File holds too many entries"));
    }
    if (Kind == TArchiveKind::Zip) {
        const std::optional<quint64> entries = ZipDeclaredEntries(Source);
        if (entries && *entries > quint64(qMax<qint64>(0, TScanBudgetScope::EntriesLeft())))
            throw EBudgetExceeded(QStringLiteral("File holds too many entries"));
    }
    TListing listing;
    GetListOfFiles(Kind, Source, solid, listing);

    // The archive is read only as far as the last member with a handler.
    std::optional<size_t> last;
    for (size_t i = 0; i < listing.Entries.size(); ++i) {
        if (listing.Entries[i].Handler || !listing.Entries[i].Skipped.isEmpty())
            last = i;
    }
    if (last && !ExtractMembers(Kind, Source, solid, listing, *last, Path, ArchiveName, SearchItems, Callback))
        return;
    if (listing.LongNames > 0)
        throw EDocumentError(QStringLiteral("%1 member(s) with a name longer than %2 bytes left out")
                                 .arg(listing.LongNames)
                                 .arg(kMaxMemberNameBytes));
}

bool ExtractMembers(TArchiveKind Kind, const TSource &Source, bool solid, const TListing &listing,
                    size_t last, const QString &Path, const QString &ArchiveName,
                    const TSearchItems &SearchItems, const TPrivacyScanCallback &Callback)
{
    TArchiveReader reader(Kind);
    if (!reader.Open(Source))
        throw EDocumentError(QStringLiteral("Archive cannot be opened again"));
    for (size_t i = 0; i <= last; ++i) {
        archive_entry *e = nullptr;
        const TListedEntry &listed = listing.Entries[i];
        if (reader.Next(e) != TArchiveReader::Entry ||
            (NameBytes(e) <= kMaxMemberNameBytes && NameHash(e) != listed.NameHash))
            throw EDocumentError(QStringLiteral("Archive changed while it was read"));
        if (!listed.Skipped.isEmpty()) {
            const QString member =
                ArchiveName.isEmpty() ? listed.Member : ArchiveName + QLatin1Char('/') + listed.Member;
            if (Report(Callback, drSkipped, MemberLocation(Path, member), listed.Skipped))
                return false;
        }
        if (!listed.Handler) {
            if (Kind == TArchiveKind::SevenZip) {
                // libarchive 3.6 loses its place in a 7z folder when it skips an entry whose
                // size is a multiple of 1 MiB and the next entry is read; decompressing the
                // entry instead keeps it in step (a solid folder needs that work anyway).
                reader.Discard();
            } else if (solid) {
                ChargePassedMember(StatedSize(e)); // skipping it means decompressing it
            }
            continue;
        }
        const QString &entry = listed.Member;
        const QString member = ArchiveName.isEmpty() ? entry : ArchiveName + QLatin1Char('/') + entry;
        if (Report(Callback, drScanning, MemberLocation(Path, member)))
            return false;
        if (archive_entry_is_encrypted(e))
            throw EDocumentError(QStringLiteral("Member is encrypted"));
        // The member is decompressed as its handler reads it, whatever its size; what the
        // handler leaves is decompressed too, so that a member shorter or longer than stated
        // (a volume that is not there, a truncated archive) is known.
        TArchiveDataDevice data(reader.Handle(), StatedSize(e));
        try {
            listed.Handler->CheckFile(listed.Extension, Path, member, &data, SearchItems, Callback);
            data.Drain();
        } catch (const EMemberDataError &error) {
            throw EDocumentError(error.message()); // this archive fails, at its own location
        }
    }
    return true;
}

} // namespace

void TArchiveHandler::CheckFile(const QString &Extension, const QString &Path, const QString &ArchiveName,
                               QIODevice *Stream, const TSearchItems &SearchItems,
                               const TPrivacyScanCallback &Callback)
{
    if (Report(Callback, drScanning, Path))
        return;
    // The archive's own location: a failure inside it is its own, not its container's.
    const QString location = MemberLocation(Path, ArchiveName);
    TNestingGuard nesting;
    if (nesting.exceeded()) {
        Report(Callback, drFailed, location, QStringLiteral("Mails and archives are nested too deeply"));
        return;
    }
    TScanBudgetScope budget(m_limits ? *m_limits : CurrentScanLimits());
    TSource source;
    std::unique_ptr<QFile> file;
    if (!Stream) {
        QString error;
        file = OpenRegularFileForReading(Path, &error);
        if (!file) {
            Report(Callback, drFailed, location, error);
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
        ScanArchive(*kind, source, Path, ArchiveName, SearchItems, Callback);
    } catch (const EScanCancelled &) {
        if (!budget.owner())
            throw; // the scan stops; the file on disk neither failed nor was read whole
    } catch (const EBudgetExceeded &e) {
        if (!budget.owner())
            throw; // the file on disk fails, once, where its budget was opened
        Report(Callback, drFailed, location, e.message());
    } catch (const EMemberDataError &) {
        throw; // the stream's own container fails, where the stream was made
    } catch (const EDocumentError &e) {
        Report(Callback, drFailed, location, e.message());
    } catch (const std::bad_alloc &) {
        // A library that was refused memory (a header that claims a huge table, say).
        Report(Callback, drFailed, location, QStringLiteral("Out of memory reading the archive"));
    } catch (const std::exception &e) {
        Report(Callback, drFailed, location, QString::fromLocal8Bit(e.what()));
    }
}

IExtensionHandlerPtr MakeArchiveHandler()
{
    return std::make_shared<TArchiveHandler>();
}

IExtensionHandlerPtr MakeArchiveHandler(const TArchiveLimits &Limits)
{
    return std::make_shared<TArchiveHandler>(Limits);
}

} // namespace qv
