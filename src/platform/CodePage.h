#pragma once
// The process-wide "ANSI" code page: the single-byte (or DBCS) code page that plain text
// without a byte-order mark is assumed to be in. Chosen from the locale the way Windows
// chooses it for a user of that language, overridable with QUORVANE_ACP.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

namespace qv {

// The code page number in effect for this process (1252, 1251, 932, ...). Determined once.
int AnsiCodePage();

// The code page Windows would pick for a locale name such as "ru_RU" or "zh_TW.UTF-8".
int CodePageForLocale(const QString &localeName);

// Whether text in the given code page can be converted on this system.
bool IsCodePageSupported(int codePage);

// Whether the code page is one a Windows system uses as its ANSI code page: 874, 932, 936, 949,
// 950 and 1250 to 1258. QUORVANE_ACP takes only these.
bool IsAnsiCodePage(int codePage);

// Bytes in the given code page to UTF-16. Unknown code pages fall back to Windows-1252.
// Invalid sequences become U+FFFD; nothing is ever lost silently beyond that.
QString DecodeCodePage(QByteArrayView bytes, int codePage);
QString DecodeAnsi(QByteArrayView bytes);

// A converter from one code page (the ANSI code page unless told), opened at its first use and
// kept for every call after it: opening one costs more than decoding a small file. Decodes as
// DecodeCodePage does, into a string whose buffer is filled again.
class TCodePageDecoder {
public:
    TCodePageDecoder();
    explicit TCodePageDecoder(int codePage);
    ~TCodePageDecoder();
    TCodePageDecoder(TCodePageDecoder &&) noexcept;
    TCodePageDecoder &operator=(TCodePageDecoder &&) noexcept;

    int codePage() const { return m_codePage; }
    void decode(QByteArrayView bytes, QString &out);

private:
    struct TOpen;
    int m_codePage;
    std::unique_ptr<TOpen> m_open;
};

// UTF-16 to bytes in the given code page; characters the code page lacks become '?'.
QByteArray EncodeCodePage(QStringView text, int codePage);
QByteArray EncodeAnsi(QStringView text);

} // namespace qv
