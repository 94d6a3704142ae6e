#pragma once
// A small pull scanner for the large parts of a workbook package (sheets, shared strings): it
// reads UTF-8 markup from a device a block at a time and hands out start tags, end tags and
// text, without building anything and without converting markup it does not report. Parts in
// UTF-16 (told by their byte-order mark) are converted to UTF-8 as they are read.
//
// It is tolerant as a spreadsheet program is not: markup that is not well-formed yields whatever
// tags and text can be told apart, never an error. Comments, processing instructions and the
// document type declaration are skipped whatever their length; a single tag (name and
// attributes) or CDATA section longer than kMaxTagBytes ends the scan with EWorkbookError.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

class QIODevice;

namespace qv {

class TXmlScanner {
public:
    enum TToken { tkEnd, tkStartElement, tkEndElement, tkText };

    static constexpr qsizetype kMaxTagBytes = 1 << 20;

    explicit TXmlScanner(QIODevice &device);

    TToken Next();

    // The current element's name without its prefix (tkStartElement, tkEndElement).
    QByteArrayView Name() const { return m_name; }
    // The raw value of the current start tag's attribute with this name (without prefix), its
    // entities left as they are; empty when there is none.
    QByteArrayView Attribute(const char *localName) const;
    // Appends the current text to out, UTF-8 decoded and its entities and character
    // references replaced (tkText).
    void AppendText(QString &out) const;
    // Appends an attribute's raw value (from Attribute), decoded the same way.
    static void AppendAttribute(QByteArrayView value, QString &out);

private:
    // Reads more bytes into the buffer; false at the end of the device.
    bool Fill();
    // Drops what lies before the current position so a fill has room.
    void Compact();
    // Skips up to and past the first occurrence of terminator (the part of the buffer before
    // it is let go of as the search goes on).
    void SkipPast(QByteArrayView terminator);
    TToken ReadTag();
    static void AppendDecoded(QByteArrayView text, bool raw, QString &out);

    QIODevice &m_device;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_utf16 = false;
    bool m_started = false;
    QStringDecoder m_decoder;

    // The current token.
    QByteArrayView m_name;
    QByteArrayView m_attrs;
    QByteArrayView m_text;
    bool m_rawText = false;    // CDATA: no entities
    bool m_pendingEnd = false; // a self-closing tag's end comes next
    QByteArray m_pendingName;
};

} // namespace qv
