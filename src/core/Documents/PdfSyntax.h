#pragma once
// How the PDF reader finds things in an object's text: the file and every object are handled
// as 8-bit text, and keys, values, lists, references and keywords are found by searching it.
// These few conventions are shared by the reader, the page walk and the font reader.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace qv::pdf {

// TAB, LF, CR and space.
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
// Every white-space byte of the file format (blanks, NUL and form feed too).
inline bool IsWhite(char c)
{
    return IsBlank(c) || c == '\0' || c == '\f';
}
// The value of a hexadecimal digit; -1 for any other byte.
inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
QByteArray LowerAscii(QByteArrayView text);

// First position of needle in text at or after from, without regard to ASCII case; -1 when
// there is none. The needle is given in lower case.
qsizetype IndexOfNoCase(QByteArrayView text, QByteArrayView lowerNeedle, qsizetype from = 0);

QByteArray Trimmed(QByteArrayView text);

// The value of key in text (both compared without regard to case): after the first occurrence
// of the key, past blanks, "0" characters and "[", up to a blank, "/" or "]" outside
// parentheses, or up to "<<" or ">>". A value "/group" sends the search on to the next
// occurrence. Empty when the key is not there.
QByteArray ValueOf(QByteArrayView text, QByteArrayView lowerKey);

// Whether text holds the key (without regard to case).
bool HasKey(QByteArrayView text, QByteArrayView lowerKey);

// The list after key in text that was lowered beforehand: up to the first "/" when that comes
// before the first ">>", else up to ">>"; the inside of a "[...]" that starts before that end
// instead. Empty when the key is not there.
QByteArray ListOf(QByteArrayView lowerText, QByteArrayView lowerKey);

// The first reference in a value or list ("12 0 R" gives 12) that stands before any "/", and
// the position just after its "R"; none when there is no reference.
struct TReference {
    int ObjNumber = 0;
    qsizetype End = 0;
};
std::optional<TReference> FirstReference(QByteArrayView text);

// The text after keyword (compared without regard to case), past CR, LF and blanks, up to the
// first of "%%", "startxref", "trailer" and "endobj" that follows, without trailing blanks.
// The first occurrence of the keyword is used.
QByteArray ValueAfterKeyword(QByteArrayView text, QByteArrayView lowerKeyword);
// The same for the last "startxref" that stands at the start of the text or of a line.
QByteArray ValueAfterLastStartXRef(QByteArrayView lowerText);

// Reads a whole decimal integer (optional sign, leading blanks allowed); none when the text
// holds anything else.
std::optional<qint64> ToInteger(QByteArrayView text);
// Reads the leading decimal number of the text (sign, digits, point); 0 when there is none.
double LeadingNumber(QByteArrayView text, bool *ok = nullptr);

// The dictionary "<<...>>" that starts at from (which must be "<<"), nested ones included;
// up to the end of the text when it does not close.
QByteArray DictionaryAt(QByteArrayView text, qsizetype from);

// Hexadecimal digits to bytes, blanks skipped; an odd last digit is taken as followed by 0.
QByteArray HexToBytes(QByteArrayView hex);

// The bytes of a literal string's inside with its escapes undone: \n \r \t \b \f \( \) \\,
// one to three octal digits, and a backslash before a line break dropped.
QByteArray UnescapeLiteral(QByteArrayView inside);
// The same, with the code (0-255) of every octal escape turned into bytes by octal.
QByteArray UnescapeLiteral(QByteArrayView inside, const std::function<QByteArray(int)> &octal);

} // namespace qv::pdf

namespace qv::pdf {

// The position of key in text as a whole name (the next character is not a letter or
// digit), without regard to case; -1 when there is none.
qsizetype IndexOfName(QByteArrayView text, QByteArrayView lowerKey, qsizetype from = 0);
// ValueOf for a key matched as a whole name.
QByteArray ValueOfName(QByteArrayView text, QByteArrayView lowerKey);
// The bytes of a string value: "(...)" with its escapes undone, "<...>" from hexadecimal;
// anything else as it stands.
QByteArray StringValue(QByteArrayView value);

} // namespace qv::pdf
