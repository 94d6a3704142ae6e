/*
 * Builds the frame that picture-drawn dialogs share and turns Enter into their default action. The
 * constructor fixes the window's size first, since the background, the close picture and the title
 * are all placed from it. The close picture ends the modal run with mrCancel, while Enter goes to
 * OkPressed for a subclass to fill in.
 */
#include "gui/Framework/PictureDialog.h"

#include "core/Common/LangText.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/PageLook.h"
#include "gui/Framework/Pictures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace qv {

namespace {

constexpr int kCaptionStrip = 20;
constexpr int kCloseSize = 18;
constexpr int kCloseMargin = 7;

} // namespace

TPictureDialog::TPictureDialog(const QString &backgroundName, const QSize &designSize)
{
    setWindowTitle(ProductName());
    const QPixmap background = PngResource(backgroundName);
    setFixedSize(background.isNull() ? designSize : background.size());

    imgBackground = new QLabel(this);
    imgBackground->setGeometry(rect());
    // Presses pass through the picture to the dialog, so the caption strip under it still receives
    // them.
    imgBackground->setAttribute(Qt::WA_TransparentForMouseEvents);
    LoadPngResource(imgBackground, backgroundName);

    imgClose = new QLabel(this);
    imgClose->setObjectName(QStringLiteral("imgClose"));
    imgClose->setGeometry(width() - kCloseSize - kCloseMargin, kCloseMargin, kCloseSize, kCloseSize);
    imgClose->setCursor(Qt::PointingHandCursor);
    LoadPngResource(imgClose, QStringLiteral("ButtonTopClose"));
    OnLabelClick(imgClose, [this] { CloseModal(mrCancel); });

    // With a 395 pixel background the close picture starts at 370, so the title runs from 12 to
    // 362.
    lblTopCaption = MakePageLabel(this, QRect(12, 0, imgClose->x() - 20, 34), 13, true, Qt::white);
    lblTopCaption->setObjectName(QStringLiteral("lblTopCaption"));
    lblTopCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool TPictureDialog::IsCaptionPoint(const QPoint &pos) const
{
    return pos.y() >= 0 && pos.y() < kCaptionStrip && pos.x() < imgClose->x();
}

void TPictureDialog::keyPressEvent(QKeyEvent *event)
{
    // Outside a modal run Enter is left to the base form.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && IsShowingModal()) {
        event->accept();
        OkPressed();
        return;
    }
    TFormParent::keyPressEvent(event);
}

QLineEdit *MakePasswordEdit(QWidget *parent, const QRect &geometry)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    // Masked: Qt then neither copies nor drags the text out of the box.
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace qv
