#pragma once
// What an ID scan looks for: the ID types, one criterion, the process-wide criteria list and
// its file "criterias.ini" in the data folder.

#include <QList>
#include <QString>

#include <array>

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

} // namespace qv
