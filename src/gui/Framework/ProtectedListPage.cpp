/*
 * Builds the common frame of a list page: a title with a description beside it, a single-selection
 * list, and a row of buttons along the bottom. A concrete page calls MakeButtons and then
 * ConnectButtons, after which selection changes lead to UpdateButtons and clicks to the page's own
 * handlers. The remaining methods put the page's questions and failures to the user through
 * MessageForm, so they block until the user has replied.
 */
#include "gui/Framework/ProtectedListPage.h"

#include "core/Common/LangText.h"
#include "core/Protection/MasterPassword.h"
#include "gui/Framework/MessageWindows.h"

#include <QHeaderView>
#include <QLabel>

namespace qv {

TProtectedListPage::TProtectedListPage(QWidget *hostPanel, const QString &objectName, const QString &title,
                                       const QString &description, int descriptionHeight)
    : TFormParent(hostPanel)
{
    setObjectName(objectName);
    resize(kPageWidth, kPageHeight);
    lblCaptionMain = MakePageLabel(this, QRect(kPageMargin, 8, 10, 24), 18, true, kPageTitleColor);
    lblCaptionMain->setText(title + QStringLiteral(" -"));
    // The label was made only 10 pixels wide; it now takes the width its text needs, from which
    // LayOutCaption works out where the description starts.
    lblCaptionMain->setFixedWidth(lblCaptionMain->sizeHint().width());
    lblCaption = MakePageLabel(this, QRect(0, 8, 10, descriptionHeight), 12, false, kPageTextColor, true);
    lblCaption->setText(description);
    // Called directly because Qt holds back the resize event of a widget that is not yet shown.
    LayOutCaption();

    lvList = new QTreeWidget(this);
    lvList->setObjectName(QStringLiteral("lvList"));
    // The list is 700 pixels wide (740 less a margin of 20 on each side) and ends 10 pixels above
    // the buttons.
    lvList->setGeometry(kPageMargin, kListTop, kPageWidth - 2 * kPageMargin, kButtonTop - 10 - kListTop);
    lvList->setRootIsDecorated(false);
    // Lets the view take one row's height for all of them, so rows must not differ in height.
    lvList->setUniformRowHeights(true);
    lvList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvList->header()->setSectionsMovable(false);
}

TProtectedListPage::~TProtectedListPage()
{
    // The list goes with the widget's children, after the page's own parts: its selection must
    // not call UpdateButtons on a page that is gone.
    disconnect(lvList, nullptr, this, nullptr);
}

// Close and Add stand at the left and Delete ends at the right margin. Only Close is connected
// here; ConnectButtons does the other two.
void TProtectedListPage::MakeButtons(const QString &addCaption)
{
    const QString picture = QStringLiteral("Button120x32");
    btnClose = MakePageButton(this, QRect(kPageMargin, kButtonTop, kButtonWidth, 32), picture,
                              ReadLangText("Buttons", "Close", "Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &TImageButton::Click, this, [this] { Q_EMIT CloseClicked(); });
    btnAdd =
        MakePageButton(this, QRect(kPageMargin + kButtonWidth + kButtonGap, kButtonTop, kButtonWidth, 32),
                       picture, addCaption);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete =
        MakePageButton(this, QRect(kPageWidth - kPageMargin - kButtonWidth, kButtonTop, kButtonWidth, 32),
                       QStringLiteral("ButtonRed120x32"), ReadLangText("Buttons", "Delete", "Delete"));
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
}

// The new button ends kButtonGap before x, so passing the left edge of an existing button puts it
// beside that one, and passing the result's own x continues the row leftwards. The caller connects
// its Click.
TImageButton *TProtectedListPage::MakeButtonLeftOf(int x, const QString &caption, const QString &objectName)
{
    TImageButton *button =
        MakePageButton(this, QRect(x - kButtonGap - kButtonWidth, kButtonTop, kButtonWidth, 32),
                       QStringLiteral("Button120x32"), caption);
    button->setObjectName(objectName);
    return button;
}

// Must follow MakeButtons, since it uses btnAdd and btnDelete, and should run once: a second call
// would make each click act twice. The closing UpdateButtons sets the state for a list whose
// selection has not changed yet.
void TProtectedListPage::ConnectButtons()
{
    connect(lvList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(btnAdd, &TImageButton::Click, this, [this] { btnAddClick(); });
    connect(btnDelete, &TImageButton::Click, this, [this] { btnDeleteClick(); });
    UpdateButtons();
}

bool TProtectedListPage::MasterPasswordGiven()
{
    return !MasterPassword().GetMasterPassword(false).isEmpty();
}

bool TProtectedListPage::ConfirmDelete()
{
    return MessageForm(ReadLangText("ID", "WantDelete", "Are you sure you want to delete the item?"),
                       kMessageAsk) == mrYes;
}

void TProtectedListPage::ReportSaveError(const QString &error)
{
    // An empty error means there is nothing to report, so callers can pass a result on without
    // testing it.
    if (!error.isEmpty())
        MessageForm(
            ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully") +
                QStringLiteral("\n") + error,
            kMessageInform);
}

void TProtectedListPage::TellProblem(const QString &problem)
{
    // The problem is given without its full stop, which is added here: "X" is shown as "X." with
    // the second sentence on the next line.
    MessageForm(problem + QStringLiteral(".\n") +
                    ReadLangText("Password", "NothingChanged", "Nothing was changed."),
                kMessageInform);
}

bool TProtectedListPage::AskRestore(const QString &problem)
{
    // True only for Yes; Cancel, the close picture and Escape all leave the backup where it is.
    return MessageForm(problem + QStringLiteral(".\n") +
                           ReadLangText("Password", "RestoreBackup",
                                        "Its backup opens. Put the backup back in its place?"),
                       kMessageAsk) == mrYes;
}

void TProtectedListPage::LayOutCaption()
{
    // With a title 120 pixels wide at x 20, the description starts at 144 and, on a page 740 wide,
    // gets 591 pixels, ending 5 before the right edge. Its top and height stay as the constructor
    // set them.
    const int left = lblCaptionMain->x() + lblCaptionMain->width() + 4;
    lblCaption->setGeometry(left, lblCaption->y(), width() - 5 - left, lblCaption->height());
}

void TProtectedListPage::resizeEvent(QResizeEvent *event)
{
    TFormParent::resizeEvent(event);
    LayOutCaption();
}

} // namespace qv
