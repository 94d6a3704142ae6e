#include "platform/CodePage.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

// The encoding name the converter library knows a Windows code page by.
QByteArray CodecName(int codePage)
{
    switch (codePage) {
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1361: return "johab";
    case 20127: return "US-ASCII";
    case 28591: return "ISO-8859-1";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 866: return "IBM866";
    case 10000: return "macintosh";
    default: break;
    }
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + QByteArray::number(codePage);
    if (codePage >= 28592 && codePage <= 28606)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    return {};
}

int ComputeAnsiCodePage()
{
    const QByteArray forced = qgetenv("QUORVANE_ACP").trimmed();
    if (!forced.isEmpty()) {
        bool ok = false;
        const int cp = forced.toInt(&ok);
        if (ok && IsAnsiCodePage(cp) && IsCodePageSupported(cp))
            return cp;
        // UTF-16 (1200, 1201), UTF-8 (65001) and the like are no ANSI code page: text without a
        // byte-order mark could not be read in them. The locale decides instead, and says so.
        qWarning("QUORVANE_ACP=%s is not an ANSI code page (874, 932, 936, 949, 950, 1250 to 1258); "
                 "using the one of the locale",
                 forced.constData());
    }
    // LC_ALL, LC_CTYPE and LANG decide as they do for every other program.
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray v = qgetenv(var);
        if (!v.isEmpty())
            return CodePageForLocale(QString::fromLatin1(v));
    }
    return CodePageForLocale(QLocale::system().name());
}

} // namespace

bool IsAnsiCodePage(int codePage)
{
    switch (codePage) {
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
        return true;
    default:
        return codePage >= 1250 && codePage <= 1258;
    }
}

int CodePageForLocale(const QString &localeName)
{
    // "ru_RU.UTF-8@euro" -> language "ru", territory "RU"
    QString name = localeName;
    const qsizetype cut = name.indexOf(QLatin1Char('.'));
    if (cut >= 0)
        name.truncate(cut);
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0)
        name.truncate(at);
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QString lang = name.section(QLatin1Char('_'), 0, 0).toLower();
    const QString territory = name.section(QLatin1Char('_'), 1, 1).toUpper();

    struct Entry { const char *lang; int cp; };
    static constexpr std::array<Entry, 26> table{{
        {"ru", 1251}, {"uk", 1251}, {"bg", 1251}, {"sr", 1251}, {"be", 1251}, {"mk", 1251},
        {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"hr", 1250}, {"sl", 1250}, {"ro", 1250},
        {"el", 1253}, {"tr", 1254}, {"he", 1255}, {"ar", 1256},
        {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258}, {"th", 874},
        {"ja", 932}, {"ko", 949}, {"fa", 1256}, {"az", 1254},
    }};
    if (lang == QLatin1String("zh"))
        return (territory == QLatin1String("TW") || territory == QLatin1String("HK")
                || territory == QLatin1String("MO")) ? 950 : 936;
    for (const Entry &e : table)
        if (lang == QLatin1String(e.lang))
            return e.cp;
    return 1252;
}

bool IsCodePageSupported(int codePage)
{
    const QByteArray name = CodecName(codePage);
    if (name.isEmpty())
        return false;
    QStringDecoder decoder(name.constData());
    return decoder.isValid();
}

int AnsiCodePage()
{
    static const int cp = ComputeAnsiCodePage();
    return cp;
}

namespace {

// Whether every byte is below 0x80; 32 bytes at a time.
bool IsAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 32 <= n; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0)
            return false;
    }
#endif
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

// Whether the converter of a code page turns each byte below 0x80 into the character of the same
// code (true of every ANSI code page, not of UTF-16 or of converters that put a yen sign at 0x5C).
// Asked of the converter once per code page.
bool KeepsAscii(int codePage)
{
    static std::mutex mutex;
    static std::map<int, bool> known;
    std::lock_guard lock(mutex);
    const auto it = known.find(codePage);
    if (it != known.end())
        return it->second;
    QByteArray ascii(128, Qt::Uninitialized);
    for (int c = 0; c < 128; ++c)
        ascii[c] = char(c);
    const QByteArray name = CodecName(codePage);
    QStringDecoder decoder(name.isEmpty() ? "windows-1252" : name.constData(), QStringConverter::Flag::Stateless);
    const bool keeps = !decoder.isValid() || QString(decoder.decode(ascii)) == QString::fromLatin1(ascii);
    known.emplace(codePage, keeps);
    return keeps;
}

} // namespace

QString DecodeCodePage(QByteArrayView bytes, int codePage)
{
    // Text that is all ASCII is widened as it is: opening a converter costs more than the
    // whole of a small file.
    if (IsAscii(bytes) && KeepsAscii(codePage))
        return QString::fromLatin1(bytes.data(), bytes.size());
    QByteArray name = CodecName(codePage);
    QStringDecoder decoder(name.isEmpty() ? "windows-1252" : name.constData(),
                           QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        decoder = QStringDecoder("windows-1252", QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) // no converter library at all: Latin-1 keeps every byte
        return QString::fromLatin1(bytes.data(), bytes.size());
    return decoder.decode(bytes);
}

QString DecodeAnsi(QByteArrayView bytes)
{
    return DecodeCodePage(bytes, AnsiCodePage());
}

struct TCodePageDecoder::TOpen {
    QStringDecoder Decoder; // invalid when the system has no converter at all
    bool KeepsAscii = true;
};

TCodePageDecoder::TCodePageDecoder() : TCodePageDecoder(AnsiCodePage()) {}
TCodePageDecoder::TCodePageDecoder(int codePage) : m_codePage(codePage) {}
TCodePageDecoder::~TCodePageDecoder() = default;
TCodePageDecoder::TCodePageDecoder(TCodePageDecoder &&) noexcept = default;
TCodePageDecoder &TCodePageDecoder::operator=(TCodePageDecoder &&) noexcept = default;

void TCodePageDecoder::decode(QByteArrayView bytes, QString &out)
{
    if (!m_open) {
        m_open = std::make_unique<TOpen>();
        const QByteArray name = CodecName(m_codePage);
        m_open->Decoder = QStringDecoder(name.isEmpty() ? "windows-1252" : name.constData(),
                                         QStringConverter::Flag::Stateless);
        if (!m_open->Decoder.isValid())
            m_open->Decoder = QStringDecoder("windows-1252", QStringConverter::Flag::Stateless);
        m_open->KeepsAscii = KeepsAscii(m_codePage);
    }
    if ((IsAscii(bytes) && m_open->KeepsAscii) || !m_open->Decoder.isValid()) {
        // Latin-1 widening: ASCII as it is, or every byte kept when there is no converter.
        out.resize(bytes.size());
        char16_t *dst = reinterpret_cast<char16_t *>(out.data());
        const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
        for (qsizetype i = 0; i < bytes.size(); ++i)
            dst[i] = src[i];
        return;
    }
    out.resize(m_open->Decoder.requiredSpace(bytes.size()));
    const QChar *end = m_open->Decoder.appendToBuffer(out.data(), bytes);
    out.resize(end - out.constData());
}

QByteArray EncodeCodePage(QStringView text, int codePage)
{
    QByteArray name = CodecName(codePage);
    QStringEncoder encoder(name.isEmpty() ? "windows-1252" : name.constData(),
                           QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QByteArray EncodeAnsi(QStringView text)
{
    return EncodeCodePage(text, AnsiCodePage());
}

} // namespace qv
