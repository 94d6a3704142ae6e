#pragma once
// What an ID scan looks for: the ID types, their labels and names, and one criterion.

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qv {

// The 13 ID types. Stored as one byte; any other value is kept as it is, labelled "Other"
// and finds nothing.
enum TPrivacySearchItemType : quint8 {
    ptCustom = 0,
    ptSocialSecurity = 1,
    ptCreditCard = 2,
    ptBankAccount = 3,
    ptNewZealandNHI = 4,
    ptNewZealandIRD = 5,
    ptEnglandNIN = 6,
    ptFranceINSEE = 7,
    ptGermanyTIN = 8,
    ptSpainDNI = 9,
    ptItalyFiscal = 10,
    ptAustraliaTFN = 11,
    ptCanadaSIN = 12,
};
constexpr int kPrivacySearchItemTypeCount = 13;

constexpr int kCriterionTextUnits = 51;
constexpr int kCriterionDescriptionUnits = 251;

// One criterion. Text and Description are fixed arrays of UTF-16 code units: read up to the
// first NUL or the whole array; written by copying at most the array's length and a NUL only
// when shorter.
struct TPrivacySearchItem {
    TPrivacySearchItemType ItemType = ptCustom;
    std::array<char16_t, kCriterionTextUnits> Text{};
    std::array<char16_t, kCriterionDescriptionUnits> Description{};
    bool Enabled = false;

    QString text() const;
    void setText(const QString &value);
    QString description() const;
    void setDescription(const QString &value);
};

// The private copy of the enabled criteria one scan works on (only ItemType and Text filled).
using TSearchItems = QList<TPrivacySearchItem>;

// The labels of a type, looked up in the language file's "Privacy" section. A value outside the
// 13 types gets the labels of ptCustom.
QString TypeLabel(TPrivacySearchItemType type);      // ID editor, criteria list
QString TypeShortLabel(TPrivacySearchItemType type); // results list

// The command line's names of the types: "custom", "social-security", "credit-card",
// "bank-account", "nz-nhi", "nz-ird", "uk-nin", "fr-insee", "de-tin", "es-dni", "it-fiscal",
// "au-tfn", "ca-sin" (values 0 to 12). A value outside them is named "custom", like its labels.
QString TypeName(TPrivacySearchItemType type);
// A name of the list above (case-insensitive) or a number 0 to 12; nothing for anything else.
std::optional<TPrivacySearchItemType> ParseTypeName(QStringView name);

} // namespace qv
