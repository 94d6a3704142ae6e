#pragma once
// A small modal dialog drawn from a background picture: a white title at the top left, a close
// picture at the top right (it cancels), and a strip along the top that moves the window.

#include "gui/Framework/FormParent.h"

class QLabel;
class QLineEdit;

namespace qv {

class TPictureDialog : public TFormParent {
    Q_OBJECT
public:
    // The dialog takes the size of the named background picture (designSize when it is missing).
    TPictureDialog(const QString &backgroundName, const QSize &designSize);

    QLabel *imgBackground = nullptr;
    QLabel *lblTopCaption = nullptr; // the white title on the strip
    QLabel *imgClose = nullptr;      // "ButtonTopClose": closes with mrCancel

protected:
    // The top 20 pixels left of the close picture.
    bool IsCaptionPoint(const QPoint &pos) const override;
    // Enter runs OkPressed (Escape cancels, as in every form).
    void keyPressEvent(QKeyEvent *event) override;
    // What Enter does; nothing by default.
    virtual void OkPressed() {}
};

// An edit box for a secret: what is typed is masked.
QLineEdit *MakePasswordEdit(QWidget *parent, const QRect &geometry);

} // namespace qv
