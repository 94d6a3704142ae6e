#pragma once
// Archives for the tests, made in memory: ZIP and 7z through libarchive's writer, and byte by
// byte where a test needs control of every field: stored ZIP, RAR 4 and RAR 5 (stored members,
// as the published RAR formats describe them; no free tool writes RAR) and a 7z whose member
// is encrypted.

#include <QByteArray>
#include <QList>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvtest {

struct Member {
    QByteArray name;
    QByteArray data;
};

inline quint32 Crc32(const QByteArray &b)
{
    return static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef *>(b.constData()), static_cast<uInt>(b.size())));
}

inline void Le(QByteArray &out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// ---- libarchive's writer ----------------------------------------------------------------------

// format: "zip", "7zip", "gnutar", "raw" (one member, no archive); options as
// archive_write_set_options takes them (e.g. "zip:compression=store", "7zip:compression=lzma2");
// passphrase encrypts (ZIP only); filter compresses the whole ("gzip", "bzip2", "xz", "zstd").
inline QByteArray WriteArchive(const char *format, const std::vector<Member> &members,
                               const char *options = nullptr, const char *passphrase = nullptr,
                               const char *filter = "none")
{
    struct archive *a = archive_write_new();
    QByteArray out;
    const auto check = [&](int rc, const char *what) {
        if (rc != ARCHIVE_OK) {
            const std::string msg =
                std::string(what) + ": " + (archive_error_string(a) ? archive_error_string(a) : "");
            archive_write_free(a);
            throw std::runtime_error(msg);
        }
    };
    check(archive_write_set_format_by_name(a, format), "format");
    check(std::string(filter) == "none" ? archive_write_add_filter_none(a) : archive_write_add_filter_by_name(a, filter),
          "filter");
    if (options)
        check(archive_write_set_options(a, options), "options");
    if (passphrase)
        check(archive_write_set_passphrase(a, passphrase), "passphrase");
    // Everything goes to one byte array; no block padding.
    check(archive_write_set_bytes_per_block(a, 0), "block");
    check(archive_write_open(
              a, &out, nullptr,
              [](struct archive *, void *client, const void *buf, size_t n) -> la_ssize_t {
                  static_cast<QByteArray *>(client)->append(static_cast<const char *>(buf),
                                                            static_cast<qsizetype>(n));
                  return static_cast<la_ssize_t>(n);
              },
              nullptr),
          "open");
    for (const Member &m : members) {
        struct archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, m.data.size());
        archive_entry_set_mtime(e, 1700000000, 0);
        const int rc = archive_write_header(a, e);
        archive_entry_free(e);
        check(rc, "header");
        if (!m.data.isEmpty() &&
            archive_write_data(a, m.data.constData(), static_cast<size_t>(m.data.size())) != m.data.size())
            check(ARCHIVE_FATAL, "data");
    }
    check(archive_write_close(a), "close");
    archive_write_free(a);
    return out;
}

inline QByteArray Zip(const std::vector<Member> &members)
{
    return WriteArchive("zip", members);
}
inline QByteArray SevenZip(const std::vector<Member> &members)
{
    return WriteArchive("7zip", members);
}

// ---- ZIP, byte by byte (stored members) -------------------------------------------------------

struct HandZipEntry {
    HandZipEntry(QByteArray n, QByteArray d, quint16 f = 0, std::optional<quint32> s = std::nullopt)
        : name(std::move(n)), data(std::move(d)), flags(f), statedSize(s)
    {
    }
    QByteArray name;
    QByteArray data;
    quint16 flags = 0;                 // bit 0: encrypted
    std::optional<quint32> statedSize; // uncompressed size written, when not the data's
};

// cdOffset replaces the central directory's offset in the end record.
inline QByteArray HandZip(const std::vector<HandZipEntry> &entries, std::optional<quint32> cdOffset = {})
{
    QByteArray out, cd;
    for (const HandZipEntry &e : entries) {
        const quint32 offset = static_cast<quint32>(out.size());
        const quint32 crc = Crc32(e.data);
        const quint32 size = static_cast<quint32>(e.data.size());
        const quint32 stated = e.statedSize.value_or(size);
        Le(out, 0x04034b50, 4);
        Le(out, 20, 2);
        Le(out, e.flags, 2);
        Le(out, 0, 2); // stored
        Le(out, 0, 2);
        Le(out, 0x21, 2);
        Le(out, crc, 4);
        Le(out, size, 4);
        Le(out, stated, 4);
        Le(out, e.name.size(), 2);
        Le(out, 0, 2);
        out += e.name;
        out += e.data;

        Le(cd, 0x02014b50, 4);
        Le(cd, 0x031e, 2);
        Le(cd, 20, 2);
        Le(cd, e.flags, 2);
        Le(cd, 0, 2);
        Le(cd, 0, 2);
        Le(cd, 0x21, 2);
        Le(cd, crc, 4);
        Le(cd, size, 4);
        Le(cd, stated, 4);
        Le(cd, e.name.size(), 2);
        Le(cd, 0, 2);
        Le(cd, 0, 2);
        Le(cd, 0, 2);
        Le(cd, 0, 2);
        Le(cd, quint32(0100644) << 16, 4);
        Le(cd, offset, 4);
        cd += e.name;
    }
    const quint32 cdStart = static_cast<quint32>(out.size());
    out += cd;
    Le(out, 0x06054b50, 4);
    Le(out, 0, 2);
    Le(out, 0, 2);
    Le(out, entries.size(), 2);
    Le(out, entries.size(), 2);
    Le(out, cd.size(), 4);
    Le(out, cdOffset.value_or(cdStart), 4);
    Le(out, 0, 2);
    return out;
}

// ---- RAR 4 (stored members) -------------------------------------------------------------------

struct RarEntry {
    RarEntry(QByteArray n, QByteArray d, quint16 f = 0, std::optional<quint32> u = std::nullopt)
        : name(std::move(n)), data(std::move(d)), flags(f), unpacked(u)
    {
    }
    QByteArray name;
    QByteArray data;
    quint16 flags = 0; // file header flags besides LONG_BLOCK: 0x01 split before, 0x02 split after
    std::optional<quint32> unpacked; // unpacked size written, when not the data's (a split member)
};

constexpr quint16 kRar4Volume = 0x0001, kRar4Solid = 0x0008, kRar4FirstVolume = 0x0100;

inline QByteArray Rar4(const std::vector<RarEntry> &entries, quint16 mainFlags = 0, bool endBlock = true)
{
    QByteArray out("Rar!\x1a\x07\x00", 7);
    const auto block = [&](const QByteArray &fromType) { // fromType: the header from HEAD_TYPE on
        Le(out, Crc32(fromType) & 0xffff, 2);
        out += fromType;
    };
    QByteArray main;
    Le(main, 0x73, 1);
    Le(main, mainFlags, 2);
    Le(main, 13, 2);
    Le(main, 0, 2);
    Le(main, 0, 4);
    block(main);
    for (const RarEntry &e : entries) {
        QByteArray h;
        Le(h, 0x74, 1);
        Le(h, 0x8000 | e.flags, 2);
        Le(h, 32 + e.name.size(), 2);
        Le(h, e.data.size(), 4);                      // packed
        Le(h, e.unpacked.value_or(e.data.size()), 4); // unpacked
        Le(h, 3, 1);                                  // Unix
        Le(h, Crc32(e.data), 4);
        Le(h, 0x21, 4); // DOS time
        Le(h, 20, 1);   // version to extract
        Le(h, 0x30, 1); // store
        Le(h, e.name.size(), 2);
        Le(h, 0100644, 4);
        h += e.name;
        block(h);
        out += e.data;
    }
    if (endBlock) {
        QByteArray end;
        Le(end, 0x7b, 1);
        Le(end, 0x4000, 2);
        Le(end, 7, 2);
        block(end);
    }
    return out;
}

// ---- RAR 5 (stored members) -------------------------------------------------------------------

inline QByteArray Vint(quint64 v)
{
    QByteArray out;
    do {
        char b = static_cast<char>(v & 0x7f);
        v >>= 7;
        if (v)
            b = static_cast<char>(b | 0x80);
        out.append(b);
    } while (v);
    return out;
}

constexpr quint64 kRar5Volume = 0x0001, kRar5Solid = 0x0004;

// lastPart: the last member is split; only its first lastPart bytes are in this volume.
inline QByteArray Rar5(const std::vector<Member> &entries, quint64 archiveFlags = 0,
                       std::optional<qsizetype> lastPart = std::nullopt)
{
    QByteArray out("Rar!\x1a\x07\x01\x00", 8);
    const auto header = [&](quint64 type, quint64 flags, const QByteArray &fields, const QByteArray *data) {
        QByteArray content = Vint(type) + Vint(flags);
        if (data)
            content += Vint(static_cast<quint64>(data->size()));
        content += fields;
        const QByteArray sized = Vint(static_cast<quint64>(content.size())) + content;
        Le(out, Crc32(sized), 4);
        out += sized;
        if (data)
            out += *data;
    };
    header(1, 0, Vint(archiveFlags) + (archiveFlags & 0x0002 ? Vint(0) : QByteArray()), nullptr);
    for (const Member &m : entries) {
        QByteArray f = Vint(0x0004);                                                 // CRC32 present
        f += Vint(static_cast<quint64>(m.data.size()));                              // unpacked size
        f += Vint(0100644);                                                          // attributes
        Le(f, Crc32(m.data), 4);                                                     // CRC32
        f += Vint((archiveFlags & kRar5Solid) && &m != &entries.front() ? 0x40 : 0); // stored
        f += Vint(1);                                                                // Unix
        f += Vint(static_cast<quint64>(m.name.size())) + m.name;
        if (lastPart && &m == &entries.back()) {
            const QByteArray part = m.data.left(*lastPart);
            header(2, 0x0002 | 0x0010, f, &part); // data continues in the next volume
        } else {
            header(2, 0x0002, f, &m.data);
        }
    }
    header(5, 0, Vint(lastPart ? 1 : 0), nullptr); // 1: not the last volume
    return out;
}

// `levels` RAR 5 archives, each the only member "n.rar" of the one around it, the innermost
// holding `inner`. Built in one pass from the headers of each level (sizes and CRC32 combined
// from the inside out), so that thousands of levels cost no copying.
inline QByteArray Rar5Nest(int levels, const Member &inner)
{
    const QByteArray innermost = Rar5({inner});
    const QByteArray end = [] {
        QByteArray content = Vint(5) + Vint(0) + Vint(0);
        const QByteArray sized = Vint(static_cast<quint64>(content.size())) + content;
        QByteArray out;
        Le(out, Crc32(sized), 4);
        return out + sized;
    }();
    const auto prefixFor = [](quint64 dataSize, quint32 dataCrc) {
        QByteArray out("Rar!\x1a\x07\x01\x00", 8);
        const auto header = [&](const QByteArray &content) {
            const QByteArray sized = Vint(static_cast<quint64>(content.size())) + content;
            Le(out, Crc32(sized), 4);
            out += sized;
        };
        header(Vint(1) + Vint(0) + Vint(0));
        QByteArray f =
            Vint(2) + Vint(0x0002) + Vint(dataSize) + Vint(0x0004) + Vint(dataSize) + Vint(0100644);
        Le(f, dataCrc, 4);
        f += Vint(0) + Vint(1) + Vint(5) + QByteArray("n.rar");
        header(f);
        return out;
    };
    std::vector<QByteArray> prefixes; // outermost last
    quint64 size = static_cast<quint64>(innermost.size());
    uLong crc = Crc32(innermost);
    const uLong endCrc = Crc32(end);
    for (int level = 1; level < levels; ++level) {
        QByteArray prefix = prefixFor(size, static_cast<quint32>(crc));
        crc =
            crc32_combine(crc32_combine(Crc32(prefix), crc, static_cast<z_off_t>(size)), endCrc, end.size());
        size += static_cast<quint64>(prefix.size() + end.size());
        prefixes.push_back(std::move(prefix));
    }
    QByteArray out;
    out.reserve(static_cast<qsizetype>(size));
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it)
        out += *it;
    out += innermost;
    for (size_t i = 0; i < prefixes.size(); ++i)
        out += end;
    return out;
}

// ---- a 7z archive whose only member is encrypted (AES-256 coder) ------------------------------

inline QByteArray EncryptedSevenZip(const QByteArray &name)
{
    const QByteArray packed(16, '\x5a');
    QByteArray h;
    h += '\x01';                                            // header
    h += '\x04';                                            // main streams info
    h += QByteArray("\x06\x00\x01\x09\x10\x00", 6);         // pack info: pos 0, 1 stream, size 16
    h += QByteArray("\x07\x0b\x01\x00", 4);                 // unpack info: 1 folder, not external
    h += QByteArray("\x01\x24\x06\xf1\x07\x01\x01\x13", 8); // 1 coder: AES, 1 property byte
    h += QByteArray("\x0c\x10\x00", 3);                     // unpack size 16
    h += QByteArray("\x08\x00", 2);                         // substreams info: the defaults
    h += '\x00';                                            // end of streams info
    QByteArray utf16;
    for (char c : name) {
        utf16 += c;
        utf16 += '\0';
    }
    utf16 += QByteArray(2, '\0');
    h += '\x05';
    h += '\x01'; // files info: 1 file
    h += '\x11'; // names
    h += static_cast<char>(1 + utf16.size());
    h += '\x00'; // not external
    h += utf16;
    h += '\x00'; // end of files info
    h += '\x00'; // end of header

    QByteArray start;
    Le(start, packed.size(), 8);
    Le(start, h.size(), 8);
    Le(start, Crc32(h), 4);
    QByteArray out("7z\xbc\xaf\x27\x1c\x00\x04", 8);
    Le(out, Crc32(start), 4);
    out += start;
    out += packed;
    out += h;
    return out;
}

// ---- tar by hand --------------------------------------------------------------------------------

// One ustar header block: a regular file (type '0') or a symbolic link (type '2') to link.
inline QByteArray TarHeader(const QByteArray &name, char type, qint64 size, const QByteArray &link = {})
{
    QByteArray h(512, '\0');
    const auto put = [&h](int at, const QByteArray &v) { h.replace(at, v.size(), v); };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    put(124, QByteArray::number(size, 8).rightJustified(11, '0'));
    put(136, "14000000000");
    put(148, "        ");
    h[156] = type;
    put(157, link);
    put(257, QByteArray("ustar\0", 6));
    put(263, "00");
    int sum = 0;
    for (char c : h)
        sum += static_cast<unsigned char>(c);
    put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    return h;
}

inline QByteArray TarFile(const QByteArray &name, const QByteArray &data)
{
    QByteArray out = TarHeader(name, '0', data.size()) + data;
    return out + QByteArray((512 - data.size() % 512) % 512, '\0');
}

} // namespace qvtest
