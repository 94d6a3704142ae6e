#include "gui/Passwords/PasswordsForm.h"

#include "core/Common/LangText.h"
#include "core/Passwords/PasswordList.h"
#include "core/Protection/MasterPassword.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/PageLook.h"
#include "gui/Framework/Pages.h"
#include "gui/Passwords/PasswordEditor.h"
#include "gui/Passwords/SecretClipboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace qv {

namespace {

constexpr int kListTop = 60;
constexpr int kButtonTop = kPageHeight - 32 - 14;
constexpr int kButtonWidth = 120;
constexpr int kButtonGap = 10;
constexpr int kCopyHeight = 17;

// A list that could not be written is said, with the reason: the change is only in memory.
void ReportSaveError(const QString &error)
{
    if (!error.isEmpty())
        MessageForm(
            ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully") +
                QStringLiteral("\n") + error,
            kMessageInform);
}

} // namespace

TfrmPasswords::TfrmPasswords(QWidget *hostPanel)
    : TFormParent(hostPanel), FClipboard(std::make_unique<TSecretClipboard>())
{
    setObjectName(QStringLiteral("frmPasswords"));
    resize(kPageWidth, kPageHeight);
    setMouseTracking(true);
    lblCaptionMain = MakePageLabel(this, QRect(kPageMargin, 8, 10, 24), 18, true, kPageTitleColor);
    lblCaptionMain->setText(ReadLangText("ID", "CaptionPassword", "Password Manager") + QStringLiteral(" -"));
    lblCaptionMain->setFixedWidth(lblCaptionMain->sizeHint().width());
    lblCaption = MakePageLabel(this, QRect(0, 8, 10, 48), 12, false, kPageTextColor, true);
    lblCaption->setText(ReadLangText("Password", "Desc",
                                     "A secure encrypted file where you can safely store passwords and user "
                                     "names for all your favorite sites."));
    LayOutCaption();

    lvList = new QTreeWidget(this);
    lvList->setObjectName(QStringLiteral("lvList"));
    lvList->setGeometry(kPageMargin, kListTop, kPageWidth - 2 * kPageMargin, kButtonTop - 36 - kListTop);
    lvList->setRootIsDecorated(false);
    lvList->setUniformRowHeights(true);
    lvList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvList->setHeaderLabels(
        {ReadLangText("ID", "Title", "Title"), ReadLangText("Password", "Username", "Username"),
         ReadLangText("Password", "Password", "Password"), ReadLangText("Password", "URL", "URL")});
    lvList->header()->setSectionResizeMode(QHeaderView::Stretch);
    lvList->header()->setSectionsMovable(false);
    lvList->setMouseTracking(true);
    lvList->viewport()->setMouseTracking(true);
    lvList->viewport()->installEventFilter(this);
    lvList->setAttribute(Qt::WA_AcceptTouchEvents, false);
    lvList->viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);

    chkShowPasswords = new QCheckBox(ReadLangText("Password", "ShowPassword", "Show passwords"), this);
    chkShowPasswords->setObjectName(QStringLiteral("chkShowPasswords"));
    chkShowPasswords->setFont(UIFont(12));
    chkShowPasswords->adjustSize();
    chkShowPasswords->move(kPageMargin, lvList->geometry().bottom() + 8);

    const QString picture = QStringLiteral("Button120x32");
    btnClose = MakePageButton(this, QRect(kPageMargin, kButtonTop, kButtonWidth, 32), picture,
                              ReadLangText("Buttons", "Close", "Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &TImageButton::Click, this, [this] { Q_EMIT CloseClicked(); });
    btnAdd =
        MakePageButton(this, QRect(kPageMargin + kButtonWidth + kButtonGap, kButtonTop, kButtonWidth, 32),
                       picture, ReadLangText("Buttons", "AddPassw", "Add Password"));
    const int right = kPageWidth - kPageMargin;
    btnDelete =
        MakePageButton(this, QRect(right - kButtonWidth, kButtonTop, kButtonWidth, 32),
                       QStringLiteral("ButtonRed120x32"), ReadLangText("Buttons", "Delete", "Delete"));
    btnEdit =
        MakePageButton(this, QRect(btnDelete->x() - kButtonGap - kButtonWidth, kButtonTop, kButtonWidth, 32),
                       picture, ReadLangText("Buttons", "Edit", "Edit"));
    btnOpenURL =
        MakePageButton(this, QRect(btnEdit->x() - kButtonGap - kButtonWidth, kButtonTop, kButtonWidth, 32),
                       picture, ReadLangText("Password", "OpenURL", "Open URL"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnOpenURL->setObjectName(QStringLiteral("btnOpenURL"));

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

    connect(lvList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(lvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!lvList->selectedItems().isEmpty())
            btnEditClick();
    });
    connect(chkShowPasswords, &QCheckBox::clicked, this, [this] { RefreshPasswordView(); });
    connect(btnAdd, &TImageButton::Click, this, [this] { btnAddClick(); });
    connect(btnEdit, &TImageButton::Click, this, [this] { btnEditClick(); });
    connect(btnDelete, &TImageButton::Click, this, [this] { btnDeleteClick(); });
    connect(btnOpenURL, &TImageButton::Click, this, [this] { btnOpenURLClick(); });
    connect(btnCopyName, &QPushButton::clicked, this, [this] { btnCopyNameClick(); });
    connect(btnCopyPassword, &QPushButton::clicked, this, [this] { btnCopyPasswordClick(); });
    UpdateButtons();
}

TfrmPasswords::~TfrmPasswords() = default;

void TfrmPasswords::LayOutCaption()
{
    const int left = lblCaptionMain->x() + lblCaptionMain->width() + 4;
    lblCaption->setGeometry(left, lblCaption->y(), width() - 5 - left, lblCaption->height());
}

void TfrmPasswords::resizeEvent(QResizeEvent *event)
{
    TFormParent::resizeEvent(event);
    LayOutCaption();
}

void TfrmPasswords::FillRow(QTreeWidgetItem *row, const TPasswordItem &item)
{
    row->setText(0, item.Title);
    row->setText(1, item.Username);
    QString shown;
    if (!item.Password.isEmpty())
        shown = chkShowPasswords->isChecked() ? item.Password : MaskedPassword();
    row->setText(2, shown);
    row->setText(3, item.URL);
}

bool TfrmPasswords::RefreshPasswordView()
{
    TPasswordList::TItems *list = PasswordList().GetPasswordList();
    if (!list)
        return false;
    HideCopyButtons();
    lvList->clear();
    Rows = *list;
    for (qsizetype i = 0; i < Rows.size(); ++i) {
        auto *row = new QTreeWidgetItem(lvList);
        FillRow(row, *Rows.at(i));
        row->setData(0, Qt::UserRole, int(i));
    }
    UpdateButtons();
    return true;
}

std::shared_ptr<TPasswordItem> TfrmPasswords::FocusedItem() const
{
    QTreeWidgetItem *row = lvList->currentItem();
    if (!row || !row->isSelected())
        return nullptr;
    const int index = row->data(0, Qt::UserRole).toInt();
    return index >= 0 && index < Rows.size() ? Rows.at(index) : nullptr;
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
    const int x = pos.x() + lvList->horizontalScrollBar()->value();
    const int w1 = lvList->columnWidth(0), w2 = lvList->columnWidth(1), w3 = lvList->columnWidth(2);
    int column = 0;
    if (x <= w1)
        column = 0;
    else if (x < w1 + w2)
        column = 1;
    else if (x < w1 + w2 + w3)
        column = 2;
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
    PasswordItemHot = Rows.at(index);
    const QRect cell = lvList->visualItemRect(row);
    const int top = lvList->viewport()->mapTo(this, QPoint(0, cell.top())).y() + 2;
    auto place = [&](QPushButton *button, int logicalColumn) {
        const int left =
            lvList->viewport()
                ->mapTo(this, QPoint(lvList->header()->sectionViewportPosition(logicalColumn), 0))
                .x();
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
    return TFormParent::eventFilter(watched, event);
}

void TfrmPasswords::mouseMoveEvent(QMouseEvent *event)
{
    HideCopyButtons();
    TFormParent::mouseMoveEvent(event);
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
    if (MasterPassword().GetMasterPassword(false).isEmpty())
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
    UpdateButtons();
}

void TfrmPasswords::btnDeleteClick()
{
    const std::shared_ptr<TPasswordItem> item = FocusedItem();
    if (!item)
        return;
    if (MessageForm(ReadLangText("ID", "WantDelete", "Are you sure you want to delete the item?"),
                    kMessageAsk) != mrYes)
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
        OpenWebAddress(QUrl(item->URL)); // a failure gives no message
}

void TfrmPasswords::btnCopyNameClick()
{
    if (PasswordItemHot)
        QApplication::clipboard()->setText(PasswordItemHot->Username);
}

void TfrmPasswords::btnCopyPasswordClick()
{
    if (PasswordItemHot)
        FClipboard->Copy(PasswordItemHot->Password);
}

TfrmPasswords *frmPasswords()
{
    return KeptPage<TfrmPasswords>().data();
}

bool ShowPasswords(QWidget *hostPanel)
{
    return ShowKeptPage<TfrmPasswords>(hostPanel)->RefreshPasswordView();
}

} // namespace qv
