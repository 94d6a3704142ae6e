#pragma once
// The ID editor: the small modal dialog in which one criterion is chosen and typed.

#include "gui/Framework/FormParent.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qv {

class TImageButton;
struct TPrivacySearchItem;

class TfrmIDEditor : public TFormParent {
    Q_OBJECT
public:
    TfrmIDEditor();

    QLabel *lblCaption = nullptr;
    QLabel *lblType = nullptr;
    QComboBox *cbbType = nullptr; // the 13 TypeLabel texts; an item's index is its type
    QLabel *lblCriteria = nullptr;
    // Shown in lblCriteria's place, in red, after a refused paste or key: why the box did not
    // take it (the "exactly 4" text). Gone again with the next change of the box or the type.
    QLabel *lblCriteriaHint = nullptr;
    QLineEdit *edtCriteria = nullptr;
    QLabel *lblDescription = nullptr;
    QLineEdit *edtDescription = nullptr;
    TImageButton *btnOk = nullptr;
    TImageButton *btnCancel = nullptr;
    QLabel *imgBackground = nullptr; // "Form394x269"
    bool IsFilling = false;
    // The record being edited (null while a new one is added): OK refuses a criterion that
    // another record of the list already holds with the same type.
    const struct TPrivacySearchItem *Editing = nullptr;

    // OK: checks the criterion's length (a message and the dialog stays open when it fails).
    void btnOkClick();
    // Whether the selected type is a built-in one, whose criterion has exactly four characters.
    bool BuiltInType() const;
    // Shows the hint instead of the criterion's label, or the label again.
    void ShowLengthHint(bool show);

protected:
    // The top 20 pixels move the dialog.
    bool IsCaptionPoint(const QPoint &pos) const override;
    // Enter is OK (Escape, Cancel, is the base's).
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class TCriteriaEdit;
    friend class TCriteriaValidator;
    bool FNormalising = false; // set while OK writes the cleaned criterion back
    class QTimer *FHintTimer = nullptr;
    static constexpr int kHintMs = 4000;
};

// Ends the editor of this process (at program end; it is created again when next needed).
void DestroyIDEditor();

// The editor of this process, created on first use and kept.
TfrmIDEditor *frmIDEditor();

// Shows the editor for the record; true when the user confirmed (the record then holds the new
// values), false when cancelled (the record unchanged).
bool EditCriterion(TPrivacySearchItem &item);

} // namespace qv
