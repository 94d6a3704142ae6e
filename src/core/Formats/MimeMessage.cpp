// GLib names a struct member "signals", which Qt defines as a keyword: GMime comes first.
#include <gmime/gmime.h>

#include "core/Formats/MimeMessage.h"

#include "core/Common/Errors.h"
#include "core/Common/StreamRead.h"
#include "core/Scan/ScanBudget.h"
#include "platform/CodePage.h"

#include <QStringDecoder>

#include <memory>
#include <mutex>

namespace qv {

namespace {

// GObjects are released by dropping their reference.
struct GObjectUnref {
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
// Owns one reference to a GMime object. Pointers that GMime only lends, such as the root part, a
// part's content wrapper or a stream's byte array, stay raw here: wrapping one would drop a
// reference this code does not hold.
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

void InitGMime()
{
    // Threads that load their first messages at the same time wait here until the one
    // initialisation is finished, so no parser is made before it.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

QString FromUtf8(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// The content of a leaf part with its transfer encoding undone.
QByteArray DecodedContent(GMimePart *part)
{
    // The wrapper belongs to the part and is not released here. A part without content gives empty
    // bytes, not a failure.
    GMimeDataWrapper *wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GPtr<GMimeStream> mem(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(wrapper, mem.get()) < 0)
        throw EDocumentError(QStringLiteral("Cannot decode a part of the message"));
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    // The decoded size is known only after the write, so the charge comes here, before the second
    // copy is made. If it throws, the stream is still released by its GPtr.
    TScanBudgetScope::ChargeBytes(qint64(bytes->len));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

// Tries the declared charset first and falls back to the ANSI code page when none is declared, the
// name is unknown, or decoding failed with no text at all. Text with some errors is kept: a
// "utf-8" body with one bad byte stays UTF-8 with a replacement character and is not read again as
// ANSI.
QString DecodeCharset(const QByteArray &bytes, const char *charset)
{
    if (charset && *charset) {
        QStringDecoder decoder(charset);
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError() || !text.isEmpty())
                return text;
        }
    }
    return DecodeAnsi(bytes);
}

bool IsTextType(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    return type && g_mime_content_type_is_type(type, "text", "*");
}

QString MimeType(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!type)
        return {};
    std::unique_ptr<char, GFree> s(g_mime_content_type_get_mime_type(type));
    return FromUtf8(s.get());
}

QString ObjectFileName(GMimeObject *object)
{
    // The disposition's "filename" wins; the content type's "name" serves when that is missing or
    // empty. Attached messages take this way, while leaf parts ask GMime for their name.
    const char *name = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (!name || !*name)
        name = g_mime_object_get_content_type_parameter(object, "name");
    return FromUtf8(name);
}

// The headers a person reads, as this system names them; address lists are marked.
struct TReadableHeader {
    const char *Name;
    bool Addresses;
};
// The order here does not matter, since fields follow the order of the message. The spelling does:
// it is the name reported, so a header written "SUBJECT" comes out as "Subject".
constexpr TReadableHeader kReadableHeaders[] = {
    {"From", true}, {"Sender", true},   {"Reply-To", true},  {"To", true},        {"Cc", true},
    {"Bcc", true},  {"Subject", false}, {"Comments", false}, {"Keywords", false}, {"Organization", false}};

// A header's text as a mail program shows it: unfolded, encoded-words decoded; the addresses of
// an address list with their display names.
QString ReadableText(const char *raw, bool addresses)
{
    std::unique_ptr<char, GFree> unfolded(g_mime_utils_header_unfold(raw));
    if (!unfolded)
        return {};
    // When no address can be parsed, control falls through to the plain text decoding below, so
    // that what stands in the header is still reported.
    if (addresses) {
        GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, unfolded.get()));
        if (list && internet_address_list_length(list.get()) > 0) {
            std::unique_ptr<char, GFree> shown(internet_address_list_to_string(list.get(), nullptr, FALSE));
            if (shown)
                return QString::fromUtf8(shown.get()).trimmed();
        }
    }
    std::unique_ptr<char, GFree> decoded(g_mime_utils_header_decode_text(nullptr, unfolded.get()));
    return decoded ? QString::fromUtf8(decoded.get()).trimmed() : QString();
}

std::vector<TMimeHeaderField> ReadableHeaders(GMimeObject *message)
{
    std::vector<TMimeHeaderField> fields;
    GMimeHeaderList *headers = g_mime_object_get_header_list(message);
    if (!headers)
        return fields;
    const int count = g_mime_header_list_get_count(headers);
    for (int i = 0; i < count; ++i) {
        GMimeHeader *header = g_mime_header_list_get_header_at(headers, i);
        const char *name = header ? g_mime_header_get_name(header) : nullptr;
        const char *raw = header ? g_mime_header_get_raw_value(header) : nullptr;
        if (!name || !raw)
            continue;
        for (const TReadableHeader &readable : kReadableHeaders) {
            if (g_ascii_strcasecmp(name, readable.Name) != 0)
                continue;
            // Charged from the raw length before any decoding: a header of 100 raw bytes costs
            // 200. Headers outside the table cost nothing.
            TScanBudgetScope::ChargeBytes(2 * qint64(qstrlen(raw)));
            QString text = ReadableText(raw, readable.Addresses);
            if (!text.isEmpty())
                fields.push_back({QString::fromLatin1(readable.Name), std::move(text)});
            break;
        }
    }
    return fields;
}

} // namespace

void TMimeMessage::load(QIODevice &stream)
{
    // The size limit applies to this overload; the one taking bytes relies on its caller to have
    // bounded them.
    load(ReadStreamLimited(stream, kMaxMimeBytes));
}

void TMimeMessage::load(QByteArrayView bytes)
{
    InitGMime();
    // Cleared first, so that one object can load message after message and an empty message leaves
    // both lists empty.
    m_parts.clear();
    m_headerFields.clear();
    if (QByteArrayView(bytes).trimmed().isEmpty())
        return; // an empty message has no parts
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), size_t(bytes.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        throw EDocumentError(QStringLiteral("Not a mail message"));
    // Read before the parts are looked at, so a message without a body still yields its headers.
    m_headerFields = ReadableHeaders(GMIME_OBJECT(message.get()));
    GMimeObject *root = g_mime_message_get_mime_part(message.get());
    if (!root)
        return;

    // Depth first over the tree, without recursion: each level remembers its multipart and
    // the next child to visit.
    struct Level {
        // Borrowed from the message, which has to outlive the walk.
        GMimeMultipart *multipart;
        int next;
    };
    std::vector<Level> stack;
    // Walk for a mixed multipart holding an alternative (plain, html) and a PDF: mixed is pushed,
    // alternative is pushed, plain and html are listed, alternative is popped, the PDF is listed,
    // mixed is popped. That makes three parts and five charged entries, as multiparts count too.
    GMimeObject *object = root;
    for (;;) {
        if (object) {
            TScanBudgetScope::ChargeEntry();
            if (GMIME_IS_MULTIPART(object)) {
                // The stack holds the enclosing multiparts: with a limit of 1000, the thousandth
                // nested one is still pushed and the next one throws.
                if (static_cast<int>(stack.size()) >= kMaxMimeDepth)
                    throw EDocumentError(QStringLiteral("Message parts nested too deeply"));
                stack.push_back({GMIME_MULTIPART(object), 0});
            } else if (GMIME_IS_MESSAGE_PART(object)) {
                TMimePart part;
                part.Attachment = true;
                part.Message = true;
                part.FileName = ObjectFileName(object);
                part.ContentType = MimeType(object);
                // The inner message is written out as bytes and not walked, so its parts and
                // headers do not mix with those of the outer one. Without an inner message the
                // part is still listed, with empty Content.
                GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
                if (inner) {
                    GPtr<GMimeStream> mem(g_mime_stream_mem_new());
                    g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, mem.get());
                    GByteArray *b = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
                    TScanBudgetScope::ChargeBytes(qint64(b->len));
                    part.Content = QByteArray(reinterpret_cast<const char *>(b->data), qsizetype(b->len));
                }
                m_parts.push_back(std::move(part));
            } else if (GMIME_IS_PART(object)) {
                GMimePart *leaf = GMIME_PART(object);
                TMimePart part;
                part.ContentType = MimeType(object);
                part.FileName = FromUtf8(g_mime_part_get_filename(leaf));
                // Any one of the three tests is enough: a text/plain part named "notes.txt" is an
                // attachment, and so is an unnamed inline image. What remains is unnamed text, the
                // case where Text is filled instead of Content.
                part.Attachment =
                    g_mime_part_is_attachment(leaf) || !part.FileName.isEmpty() || !IsTextType(object);
                const QByteArray content = DecodedContent(leaf);
                if (part.Attachment)
                    part.Content = content;
                else
                    part.Text =
                        DecodeCharset(content, g_mime_object_get_content_type_parameter(object, "charset"));
                m_parts.push_back(std::move(part));
            }
        }
        // The next child of the innermost multipart that has one left.
        object = nullptr;
        while (!stack.empty()) {
            Level &level = stack.back();
            if (level.next < g_mime_multipart_get_count(level.multipart)) {
                // The index moves on before the child is visited, so coming back to this level
                // continues with the next sibling. The reference to the level must not be kept
                // beyond this loop, as a later push can move the stack's elements.
                object = g_mime_multipart_get_part(level.multipart, level.next++);
                if (object)
                    break;
                continue;
            }
            stack.pop_back();
        }
        // Nothing is left on the stack. A message that is not multipart ends here after its single
        // part.
        if (!object)
            break;
    }
}

} // namespace qv
