#pragma once
// A MIME message as the mail handler reads it: its parts in order, each an attachment (a file
// name and the decoded content) or a body (its content type and its decoded text). Built on
// GMime; nothing of GMime shows here.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

class QIODevice;

namespace qv {

struct TMimePart {
    // An attachment: disposition "attachment", a file name, or content that is not text; an
    // attached message (message/rfc822) always is one.
    bool Attachment = false;
    // An attached message: Content holds the whole message.
    bool Message = false;
    // The attachment's file name as its headers name it (RFC 2047 and RFC 2231 forms decoded);
    // may be empty.
    QString FileName;
    // "type/subtype" as the header writes it (e.g. "text/html").
    QString ContentType;
    // Of an attachment: its content with the transfer encoding undone.
    QByteArray Content;
    // Of a body: its content with the transfer encoding undone, decoded in its declared charset
    // (the ANSI code page when it declares none or one this system does not know).
    QString Text;
};

// A header a person reads in a mail program: its name as this system writes it ("Subject",
// "From", ...) and its text decoded (RFC 2047 encoded-words, addresses with their display names).
struct TMimeHeaderField {
    QString Name;
    QString Text;
};

class TMimeMessage {
public:
    // Parses a whole message. A message that is not multipart lists its body as its one part;
    // a multipart lists its leaf parts depth first; an attached message is one part (its own
    // parts are not listed). Throws EDocumentError for what cannot be parsed at all, or a
    // message whose multiparts nest deeper than kMaxMimeDepth. Every part and its decoded bytes
    // are charged to the scan budget (EBudgetExceeded beyond it).
    void load(QByteArrayView bytes);
    void load(QIODevice &stream);

    const std::vector<TMimePart> &parts() const { return m_parts; }
    // The message's own human-readable headers (From, Sender, Reply-To, To, Cc, Bcc, Subject,
    // Comments, Keywords, Organization) in the order the message writes them, each occurrence
    // once; headers without text are left out. Those of an attached message are its own.
    const std::vector<TMimeHeaderField> &headerFields() const { return m_headerFields; }

private:
    std::vector<TMimePart> m_parts;
    std::vector<TMimeHeaderField> m_headerFields;
};

// Multiparts nested deeper than this make the message fail.
constexpr int kMaxMimeDepth = 1000;
// The largest message read.
constexpr qint64 kMaxMimeBytes = 128 * 1024 * 1024;

} // namespace qv
