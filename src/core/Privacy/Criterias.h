#pragma once
// What an ID scan looks for: the ID types, one criterion, the process-wide criteria list and
// its file "criterias.ini" in the data folder.

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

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

// The process-wide criteria list. It owns its records; a record is identified by its address.
using TCriteriaList = std::vector<std::unique_ptr<TPrivacySearchItem>>;

// "<UserDataFolder>criterias.ini"
QString CriteriaFileName();

// The list, loaded from the criteria file on the first call of the run (or after
// ForgetCriteriaList). From then on the memory copy is authoritative. Used on one thread only
// (the user-interface thread, or the command line's only thread).
TCriteriaList &GetCriteriaList();

// Makes sure the list is loaded, appends the record, saves. Returns the record as stored.
TPrivacySearchItem *AddCriterion(std::unique_ptr<TPrivacySearchItem> item);

// Makes sure the list is loaded, removes the first entry that is this very record (which is
// destroyed), saves. A record not in the list leaves the list as it is (the file is still
// rewritten).
void RemoveCriterion(const TPrivacySearchItem *item);

// Rewrites the criteria file from the list: sections "0", "1", ... in list order with Type,
// Text, Description and Enabled. An empty list leaves no file. Returns false when the file
// could not be written or removed; a failed write leaves the previous file intact.
bool SaveCriteria();

// A new array with ItemType and Text of every enabled criterion, in list order.
TSearchItems BuildSearchItems();

// Drops the loaded list so that the next GetCriteriaList reads the file again. For tests and
// for a switch of the data folder; records handed out before are destroyed.
void ForgetCriteriaList();

} // namespace qv
