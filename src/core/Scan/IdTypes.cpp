/*
 * Stores criterion strings in fixed arrays and translates ID types to and from labels and
 * command-line names. The string accessors share one pair of helpers for reading and writing the
 * arrays. The label and name functions all go through one constant table indexed by the type's
 * value, which ParseTypeName searches in the other direction.
 */
#include "core/Scan/IdTypes.h"

#include "core/Common/LangText.h"


#include <algorithm>

namespace qv {

// ---- one criterion ----------------------------------------------------------------------------

namespace {

// The length is passed explicitly because a full array has no NUL to stop at; an array that starts
// with NUL gives an empty string.
template <std::size_t N> QString ReadFixed(const std::array<char16_t, N> &units)
{
    const auto end = std::find(units.begin(), units.end(), u'\0');
    return QString::fromUtf16(units.data(), end - units.begin());
}

// Anything beyond N units is cut off. "6789" in the 51 units of Text leaves 47 NULs, and clearing
// them matters because criteria are also compared array by array, where remains of a longer value
// would make equal texts differ.
template <std::size_t N> void WriteFixed(std::array<char16_t, N> &units, const QString &value)
{
    const qsizetype n = std::min<qsizetype>(value.size(), N);
    std::copy_n(reinterpret_cast<const char16_t *>(value.utf16()), n, units.begin());
    // Shorter values end in a NUL; the rest of the array is cleared with it.
    std::fill(units.begin() + n, units.end(), u'\0');
}

} // namespace

QString TPrivacySearchItem::text() const
{
    return ReadFixed(Text);
}

void TPrivacySearchItem::setText(const QString &value)
{
    WriteFixed(Text, value);
}

QString TPrivacySearchItem::description() const
{
    return ReadFixed(Description);
}

void TPrivacySearchItem::setDescription(const QString &value)
{
    WriteFixed(Description, value);
}

// ---- type labels and names --------------------------------------------------------------------

namespace {

// The texts of one type: key and label for the long form, shortKey and shortLabel for the results
// list, and name for the command line.
struct TypeInfo {
    const char *key;
    const char *label;
    const char *shortKey;
    const char *shortLabel;
    const char *name;
};

// The rows must follow the numeric order of TPrivacySearchItemType, since the value is the index.
// Names must differ even without regard to case, because ParseTypeName takes the first that
// matches.
constexpr TypeInfo kTypes[kPrivacySearchItemTypeCount] = {
    {"IDOther", "Other", "IDOther", "Other", "custom"},
    {"IDSocial", "Last 4 digits of social security", "IDSocialShort", "Social security", "social-security"},
    {"IDCard", "Last 4 digits of credit card", "IDCardShort", "Credit card", "credit-card"},
    {"IDBank", "Last digits of bank account", "IDBankShort", "Bank account", "bank-account"},
    {"IDNewZealandNHI", "Last 4 characters of New Zealand NHI number", "IDNewZealandNHIShort",
     "New Zealand NHI number", "nz-nhi"},
    {"IDNewZealandIRD", "Last 4 digits of New Zealand IRD number", "IDNewZealandIRDShort",
     "New Zealand IRD number", "nz-ird"},
    {"IDEnglandNIN", "Last 4 characters of UK NIN", "IDEnglandNINShort", "UK NIN", "uk-nin"},
    {"IDFranceINSEE", "Last 4 characters of French INSEE code", "IDFranceINSEEShort", "French INSEE code",
     "fr-insee"},
    {"IDGermanyTIN", "Last 4 digits of German TIN", "IDGermanyTINShort", "German TIN", "de-tin"},
    {"IDSpainDNI", "Last 4 characters of Spanish DNI", "IDSpainDNIShort", "Spanish DNI", "es-dni"},
    {"IDItalyFiscal", "Last 4 characters of Italian Fiscal code", "IDItalyFiscalShort", "Italian Fiscal code",
     "it-fiscal"},
    {"IDAustraliaTFN", "Last 4 digits of Australian TFN", "IDAustraliaTFNShort", "Australian TFN", "au-tfn"},
    {"IDCanadaSIN", "Last 4 digits of Canadian SIN", "IDCanadaSINShort", "Canadian SIN", "ca-sin"},
};

// A type may hold any byte value, so the range is checked before indexing and values from 13 up
// share the row of ptCustom.
const TypeInfo &InfoOf(TPrivacySearchItemType type)
{
    return type < kPrivacySearchItemTypeCount ? kTypes[type] : kTypes[ptCustom];
}

const QString kLangSection = QStringLiteral("Privacy");

} // namespace

QString TypeLabel(TPrivacySearchItemType type)
{
    const TypeInfo &info = InfoOf(type);
    return ReadLangText(kLangSection, QString::fromLatin1(info.key), QString::fromLatin1(info.label));
}

QString TypeShortLabel(TPrivacySearchItemType type)
{
    const TypeInfo &info = InfoOf(type);
    return ReadLangText(kLangSection, QString::fromLatin1(info.shortKey),
                        QString::fromLatin1(info.shortLabel));
}

// The way back is not exact for values outside the table: 200 is named "custom", which parses to
// 0.
QString TypeName(TPrivacySearchItemType type)
{
    return QString::fromLatin1(InfoOf(type).name);
}

// Names are tried first, then numbers. "12" and "07" are accepted as 12 and 7, while "13" is out
// of range and "007" is too long.
std::optional<TPrivacySearchItemType> ParseTypeName(QStringView name)
{
    for (int i = 0; i < kPrivacySearchItemTypeCount; ++i)
        if (name.compare(QLatin1String(kTypes[i].name), Qt::CaseInsensitive) == 0)
            return static_cast<TPrivacySearchItemType>(i);
    // Only plain decimal digits: "+1", " 1" or "0x1" are not type numbers.
    if (name.isEmpty() || name.size() > 2)
        return std::nullopt;
    // Comparing with "0" and "9" admits ASCII digits only. With at most two of them, toInt can
    // neither fail nor overflow.
    for (QChar c : name)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int n = name.toInt();
    if (n >= kPrivacySearchItemTypeCount)
        return std::nullopt;
    return static_cast<TPrivacySearchItemType>(n);
}

} // namespace qv
