#pragma once
// The secure notes' editor: a title and the note's text.

#include "gui/Framework/PictureDialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qv {

class TImageButton;
struct TNoteItem;

class TfrmNotesEditor : public TPictureDialog {
    Q_OBJECT
public:
    TfrmNotesEditor();

    QLabel *lblTitle = nullptr, *lblText = nullptr;
    QLineEdit *edtTitle = nullptr;
    QPlainTextEdit *mmoText = nullptr;
    TImageButton *btnSave = nullptr;
    TImageButton *btnCancel = nullptr;

    // Fills the fields from the note (clears them without one) and shows the dialog; when it
    // closes with Save the note takes the fields and the time of the change. True when saved.
    bool Edit(TNoteItem *item);

    // Trims the title; FillAll and the dialog stays when the title or the text is blank.
    void btnSaveClick();

protected:
    void OkPressed() override { btnSaveClick(); }
    void showEvent(QShowEvent *event) override;
};

} // namespace qv
