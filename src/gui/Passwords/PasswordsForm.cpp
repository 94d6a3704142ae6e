/*
 * Lists the stored passwords in four columns and lets them be added, edited, deleted, opened as a
 * web address or copied from the cell under the pointer. RefreshPasswordView fills the tree and
 * Rows together, and commands on the selection go from the tree row through its index to the entry
 * in Rows. Beside the selection runs a second state: ListMouseMove, fed by the viewport's event
 * filter, keeps the hovered row, column and entry, which place the Copy buttons and supply what
 * they copy. Edits change the shared entry itself, which is then stored through PasswordList().
 */
#include "gui/Passwords/PasswordsForm.h"

#include "core/Common/LangText.h"
#include "core/Passwords/PasswordList.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/Pages.h"
#include "gui/Passwords/PasswordEditor.h"
#include "gui/Passwords/SecretClipboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace qv {

namespace {

constexpr int kCopyHeight = 17;

} // namespace

TfrmPasswords::TfrmPasswords(QWidget *hostPanel)
    : TProtectedListPage(hostPanel, QStringLiteral("frmPasswords"),
                         ReadLangText("ID", "CaptionPassword", "Password Manager"),
                         ReadLangText("Password", "Desc",
                                      "A secure encrypted file where you can safely store passwords and user "
                                      "names for all your favorite sites."),
                         48),
      FClipboard(std::make_unique<TSecretClipboard>())
{
    // Without tracking, Qt reports moves only while a mouse button is held; the page needs the
    // others too, to notice the pointer leaving the list.
    setMouseTracking(true);
    // The list leaves room for "Show passwords" under it.
    lvList->resize(lvList->width(), kButtonTop - 36 - kListTop);
    lvList->setHeaderLabels(
        {ReadLangText("ID", "Title", "Title"), ReadLangText("Password", "Username", "Username"),
         ReadLangText("Password", "Password", "Password"), ReadLangText("Password", "URL", "URL")});
    lvList->header()->setSectionResizeMode(QHeaderView::Stretch);
    lvList->setMouseTracking(true);
    lvList->viewport()->setMouseTracking(true);
    // The tree's mouse events go to its viewport, so the filter has to sit there and not on
    // lvList.
    lvList->viewport()->installEventFilter(this);
    lvList->setAttribute(Qt::WA_AcceptTouchEvents, false);
    lvList->viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);

    chkShowPasswords = new QCheckBox(ReadLangText("Password", "ShowPassword", "Show passwords"), this);
    chkShowPasswords->setObjectName(QStringLiteral("chkShowPasswords"));
    chkShowPasswords->setFont(UIFont(12));
    chkShowPasswords->adjustSize();
    // Measured from the resized list, so this has to follow the resize; bottom() is the list's
    // last pixel row, which leaves 7 free rows between the two.
    chkShowPasswords->move(kPageMargin, lvList->geometry().bottom() + 8);

    MakeButtons(ReadLangText("Buttons", "AddPassw", "Add Password"));
    btnEdit =
        MakeButtonLeftOf(btnDelete->x(), ReadLangText("Buttons", "Edit", "Edit"), QStringLiteral("btnEdit"));
    // The row grows leftwards from Delete, each button placed from the one made before it.
    btnOpenURL = MakeButtonLeftOf(btnEdit->x(), ReadLangText("Password", "OpenURL", "Open URL"),
                                  QStringLiteral("btnOpenURL"));

    // The Copy buttons are children of the page, not of the list, so ListMouseMove has to map cell
    // positions to page coordinates. With NoFocus a click on them leaves the keyboard focus where
    // it is.
    auto copyButton = [this](const QString &text, const char *name) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(UIFont(11));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: rgb(215, 215, 215); border: none; "
                           "padding: 0 4px; } QPushButton:hover { background-color: "
                           "rgb(200, 200, 200); }"));
        button->hide();
        return button;
    };
    btnCopyName = copyButton(ReadLangText("Password", "CopyName", "Copy name"), "btnCopyName");
    btnCopyPassword =
        copyButton(ReadLangText("Password", "CopyPassword", "Copy password"), "btnCopyPassword");

    connect(lvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!lvList->selectedItems().isEmpty())
            btnEditClick();
    });
    // The rows hold finished text, so showing or masking the passwords means filling them all
    // again.
    connect(chkShowPasswords, &QCheckBox::clicked, this, [this] { RefreshPasswordView(); });
    connect(btnEdit, &TImageButton::Click, this, [this] { btnEditClick(); });
    connect(btnOpenURL, &TImageButton::Click, this, [this] { btnOpenURLClick(); });
    connect(btnCopyName, &QPushButton::clicked, this, [this] { btnCopyNameClick(); });
    connect(btnCopyPassword, &QPushButton::clicked, this, [this] { btnCopyPasswordClick(); });
    ConnectButtons();
}

TfrmPasswords::~TfrmPasswords() = default;

void TfrmPasswords::FillRow(QTreeWidgetItem *row, const TPasswordItem &item)
{
    row->setText(0, item.Title);
    row->setText(1, item.Username);
    QString shown;
    // An empty password shows as an empty cell; the mask is made without being given the password,
    // so it tells nothing of its length.
    if (!item.Password.isEmpty())
        shown = chkShowPasswords->isChecked() ? item.Password : MaskedPassword();
    row->setText(2, shown);
    row->setText(3, item.URL);
}

bool TfrmPasswords::RefreshPasswordView()
{
    TPasswordList::TItems *list = PasswordList().GetPasswordList();
    if (!list && ReportListProblem(PasswordList()))
        list = PasswordList().GetPasswordList();
    if (!list)
        return false;
    // Has to come before ShowRows clears the tree: ItemHot may point at one of the rows deleted
    // there, and a new row at the same address would pass for the hovered one.
    HideCopyButtons();
    return ShowRows(list, Rows,
                    [this](QTreeWidgetItem *row, const TPasswordItem &item) { FillRow(row, item); });
}

std::shared_ptr<TPasswordItem> TfrmPasswords::FocusedItem() const
{
    return FocusedOf(Rows);
}

void TfrmPasswords::UpdateButtons()
{
    const std::shared_ptr<TPasswordItem> item = FocusedItem();
    btnDelete->SetEnabled(item != nullptr);
    btnEdit->SetEnabled(item != nullptr);
    btnOpenURL->SetEnabled(item && item->IsURLValid());
}

void TfrmPasswords::ListMouseMove(const QPoint &pos)
{
    QTreeWidgetItem *row = lvList->itemAt(pos);
    // Column widths count from the start of the contents, so the scroll offset is added: with
    // widths of 150 each, pos.x() 100 scrolled by 80 gives 180, the user name. Column 0 also
    // stands for the URL and the space past it, since those have no Copy button.
    const int x = pos.x() + lvList->horizontalScrollBar()->value();
    const int w1 = lvList->columnWidth(0), w2 = lvList->columnWidth(1), w3 = lvList->columnWidth(2);
    int column = 0;
    if (x <= w1)
        column = 0;
    else if (x < w1 + w2)
        column = 1;
    else if (x < w1 + w2 + w3)
        column = 2;
    // Still in the same cell: the buttons already stand right.
    if (row == ItemHot && column == ColumnHot)
        return;
    if (!row || column == 0) {
        HideCopyButtons();
        return;
    }
    const int index = row->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= Rows.size()) {
        HideCopyButtons();
        return;
    }
    ItemHot = row;
    ColumnHot = column;
    // The Copy buttons read this entry and not the selection, so they copy what is under the
    // pointer.
    PasswordItemHot = Rows.at(index);
    const QRect cell = lvList->visualItemRect(row);
    const int top = lvList->viewport()->mapTo(this, QPoint(0, cell.top())).y() + 2;
    auto place = [&](QPushButton *button, int logicalColumn) {
        const int left =
            lvList->viewport()
                ->mapTo(this, QPoint(lvList->header()->sectionViewportPosition(logicalColumn), 0))
                .x();
        // At most the column less 4 pixels, ending 2 before its right edge: in a column of 150 a
        // hint of 70 gives a width of 78 at offset 70; in one of 60 the width is 56 at offset 2.
        const int width = std::min(lvList->columnWidth(logicalColumn) - 4, button->sizeHint().width() + 8);
        button->setGeometry(left + lvList->columnWidth(logicalColumn) - width - 2, top, width, kCopyHeight);
        button->raise();
    };
    place(btnCopyName, 1);
    place(btnCopyPassword, 2);
    btnCopyName->setVisible(column == 1 && !PasswordItemHot->Username.isEmpty());
    btnCopyPassword->setVisible(column == 2 && !PasswordItemHot->Password.isEmpty());
}

void TfrmPasswords::HideCopyButtons()
{
    ColumnHot = 0;
    ItemHot = nullptr;
    btnCopyName->hide();
    btnCopyPassword->hide();
}

bool TfrmPasswords::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvList->viewport() && event->type() == QEvent::MouseMove)
        ListMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
    return TProtectedListPage::eventFilter(watched, event);
}

void TfrmPasswords::mouseMoveEvent(QMouseEvent *event)
{
    // A button takes no moves of its own: those over a shown Copy button come here. They are
    // still over the row's cell, so the button stays (hiding it let the list show it again at
    // the next move: it flickered, and a click could land on it while it was hidden).
    const QPoint pos = event->position().toPoint();
    // A hidden button keeps its last geometry, so visibility is tested first.
    const bool overCopy = (btnCopyName->isVisible() && btnCopyName->geometry().contains(pos)) ||
                          (btnCopyPassword->isVisible() && btnCopyPassword->geometry().contains(pos));
    if (!overCopy)
        HideCopyButtons();
    TProtectedListPage::mouseMoveEvent(event);
}

TfrmPasswordEditor *TfrmPasswords::Editor()
{
    if (!FEditor)
        FEditor = std::make_unique<TfrmPasswordEditor>();
    return FEditor.get();
}

bool TfrmPasswords::EditPasswordItem(TPasswordItem *Item, bool IsNew)
{
    return Editor()->Edit(Item, IsNew);
}

void TfrmPasswords::btnAddClick()
{
    if (!MasterPasswordGiven())
        return;
    auto item = std::make_shared<TPasswordItem>();
    if (!EditPasswordItem(item.get(), true))
        return;
    QString error;
    PasswordList().StorePasswordItem(item, &error);
    ReportSaveError(error);
    RefreshPasswordView();
}

void TfrmPasswords::btnEditClick()
{
    const std::shared_ptr<TPasswordItem> item = FocusedItem();
    if (!item || !EditPasswordItem(item.get(), false))
        return;
    QString error;
    PasswordList().StorePasswordItem(item, &error);
    ReportSaveError(error);
    FillRow(lvList->currentItem(), *item);
    // The edit may have changed the URL, and with the selection unchanged nothing else here would
    // update Open URL.
    UpdateButtons();
}

void TfrmPasswords::btnDeleteClick()
{
    // This shared pointer keeps the entry alive while the refresh replaces Rows.
    const std::shared_ptr<TPasswordItem> item = FocusedItem();
    if (!item)
        return;
    if (!ConfirmDelete())
        return;
    QString error;
    PasswordList().DeletePasswordItem(item, &error);
    ReportSaveError(error);
    RefreshPasswordView();
}

void TfrmPasswords::btnOpenURLClick()
{
    const std::shared_ptr<TPasswordItem> item = FocusedItem();
    if (item && item->IsURLValid())
        OpenWebAddress(QUrl(item->OpenableURL())); // a failure gives no message
}

void TfrmPasswords::btnCopyNameClick()
{
    if (PasswordItemHot)
        QApplication::clipboard()->setText(PasswordItemHot->Username);
}

void TfrmPasswords::btnCopyPasswordClick()
{
    // The password goes through FClipboard, whereas the user name is put on the system clipboard
    // directly.
    if (PasswordItemHot)
        FClipboard->Copy(PasswordItemHot->Password);
}

TfrmPasswords *frmPasswords()
{
    return KeptPage<TfrmPasswords>().data();
}

bool ShowPasswords(QWidget *hostPanel)
{
    // The list is read again at each showing; false means that it could not be had and the page
    // kept its old rows.
    return ShowKeptPage<TfrmPasswords>(hostPanel)->RefreshPasswordView();
}

} // namespace qv
