/*
 * Shows the document vault as a list page and lets the user add, open, encrypt, decrypt and delete
 * its documents. The documents belong to the shared VaultList(); the page keeps pointers to them
 * in Rows and acts on the focused one. Each click handler asks the list to do the work, then
 * either shows the list's Problem() or brings the view up to date: one row for a changed state,
 * the whole list after an addition or deletion. ShowVault is the entry that reloads the list, and
 * deletion runs through a dialog that is made once and reused.
 */
#include "gui/Vault/VaultForm.h"

#include "core/Common/LangText.h"
#include "core/Vault/VaultList.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/Pages.h"
#include "gui/Vault/VaultDeleteDialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeWidget>
#include <QUrl>

namespace qv {

namespace {

void Inform(const QString &text)
{
    MessageForm(text, kMessageInform);
}

// The file-name part of a path (after the last '/').
QString FilePart(const QString &path)
{
    // Without a '/' lastIndexOf gives -1, so the part starts at 0 and the whole text is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The folder part of a path, up to and including the last '/'.
QString FolderPart(const QString &path)
{
    // The same -1 gives a length of 0 here, so a bare name has an empty folder. "/home/a/x.pdf"
    // gives "/home/a/", which together with FilePart makes up the full path again.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The extension of a file name, from its last '.', dot included; empty when it has none.
QString ExtensionPart(const QString &fileName)
{
    // Only the last dot counts: "a.tar.gz" gives ".gz", and a name such as ".profile" is all
    // extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

} // namespace

QString VaultStatusText(bool isProtected)
{
    return isProtected ? ReadLangText("Vault", "Protected", "Encrypted")
                       : ReadLangText("Vault", "Unprotected", "Decrypted");
}

// The general failure sentence, with the reason on a line of its own when there is one. The delete
// dialog uses it too, so both word their failures alike.
QString FailText(const QString &why)
{
    const QString fail =
        ReadLangText("ID", "Fail", "Unfortunately, the operation was not completed successfully");
    return why.isEmpty() ? fail : fail + QStringLiteral("\n") + why;
}

TfrmVault::TfrmVault(QWidget *hostPanel)
    : TProtectedListPage(hostPanel, QStringLiteral("frmVault"),
                         ReadLangText("ID", "CaptionVault", "Document Vault"),
                         ReadLangText("Vault", "Desc",
                                      "A secure place to store and manage sensitive documents. Documents "
                                      "stored in the vault are encrypted and can't be opened or viewed "
                                      "without the master password"),
                         48)
{
    lvList->setTextElideMode(Qt::ElideMiddle);
    lvList->setHeaderLabels(
        {ReadLangText("Vault", "FileName", "File Name"), ReadLangText("Vault", "FileType", "File Type"),
         ReadLangText("Vault", "Location", "Location"), ReadLangText("Vault", "Status", "Status")});
    QHeaderView *header = lvList->header();
    // The last column would otherwise take the spare width; here that goes to the location in
    // column 2, whose paths are the longest texts, and the other columns start at fixed widths.
    header->setStretchLastSection(false);
    header->resizeSection(0, 150);
    header->resizeSection(1, 70);
    header->resizeSection(3, 80);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    // The selection stays visible while the focus is elsewhere (on a button, say).
    QPalette pal = lvList->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    lvList->setPalette(pal);

    MakeButtons(ReadLangText("Buttons", "AddDoc", "Add Document"));
    // Encrypt and Decrypt are both placed from the left edge of btnDelete and so share one spot.
    // Only one may be visible at a time: btnUnprotect starts hidden and UpdateButtons swaps them
    // to suit the focused document.
    btnProtect = MakeButtonLeftOf(btnDelete->x(), ReadLangText("Vault", "Protect", "Encrypt"),
                                  QStringLiteral("btnProtect"));
    btnUnprotect = MakeButtonLeftOf(btnDelete->x(), ReadLangText("Vault", "Unprotect", "Decrypt"),
                                    QStringLiteral("btnUnprotect"));
    btnOpen =
        MakeButtonLeftOf(btnProtect->x(), ReadLangText("Buttons", "Open", "Open"), QStringLiteral("btnOpen"));
    btnUnprotect->hide();

    // The file choice goes through this callable, so it can be replaced without changing
    // btnAddClick. An empty path means that nothing was chosen.
    ChooseFile = [](QWidget *parent) { return QFileDialog::getOpenFileName(parent); };

    connect(btnOpen, &TImageButton::Click, this, [this] { btnOpenClick(); });
    connect(btnProtect, &TImageButton::Click, this, [this] { btnProtectClick(); });
    connect(btnUnprotect, &TImageButton::Click, this, [this] { btnUnprotectClick(); });
    ConnectButtons();
}

// Defined here, where TfrmVaultDelete is a complete type, because destroying the page also
// destroys the dialog that FDeleteDialog owns.
TfrmVault::~TfrmVault() = default;

// Writes all the cells of a row from its document. It serves both the building of the list and the
// update of a single row, so the two cannot drift apart.
void TfrmVault::FillRow(QTreeWidgetItem *row, const TVaultItem &item)
{
    const QString name = FilePart(item.FileName);
    row->setText(0, name);
    row->setText(1, ExtensionPart(name));
    row->setText(2, FolderPart(item.FileName));
    row->setText(3, VaultStatusText(item.IsProtected));
    // Long texts are cut in the middle, so each of the four columns carries the full path as its
    // tooltip.
    for (int column = 0; column < 4; ++column)
        row->setToolTip(column, item.FileName);
}

// Shows the list again, read afresh when Reload is true. A null list means it could not be had:
// ReportListProblem then decides whether a second, forced load is tried. There is one such retry,
// and whatever it returns goes to ShowRows, whose result is passed on.
bool TfrmVault::RefreshVaultView(bool Reload)
{
    const auto *list = VaultList().GetVaultList(Reload);
    if (!list && ReportListProblem(VaultList()))
        list = VaultList().GetVaultList(true);
    return ShowRows(list, Rows, [this](QTreeWidgetItem *row, const TVaultItem &item) { FillRow(row, item); });
}

std::shared_ptr<TVaultItem> TfrmVault::FocusedItem() const
{
    return FocusedOf(Rows);
}

// With no focused document the buttons are disabled but keep their visibility, so either Encrypt
// or Decrypt stays in place instead of leaving a gap.
void TfrmVault::UpdateButtons()
{
    const std::shared_ptr<TVaultItem> item = FocusedItem();
    for (TImageButton *button : {btnDelete, btnOpen, btnProtect, btnUnprotect})
        button->SetEnabled(item != nullptr);
    if (item) {
        btnProtect->setVisible(!item->IsProtected);
        btnUnprotect->setVisible(item->IsProtected);
    }
}

// Rewrites the current row in place after its document changed state, which keeps the focus where
// it is. The buttons must follow, since Encrypt and Decrypt trade places with IsProtected.
void TfrmVault::RefreshFocusedRow()
{
    const std::shared_ptr<TVaultItem> item = FocusedItem();
    if (!item)
        return;
    FillRow(lvList->currentItem(), *item);
    UpdateButtons();
}

void TfrmVault::btnAddClick()
{
    // The master password comes before the file choice, so nobody picks a file only to be turned
    // away afterwards.
    if (!MasterPasswordGiven())
        return;
    const QString path = ChooseFile(this);
    if (path.isEmpty())
        return;
    // Besides listed paths, names with the ending of encrypted copies are refused in either case
    // of letters: "a.pdf.PROTECTED" counts as already in the vault, even when no entry lists it.
    if (VaultList().FindVaultItem(path) || path.endsWith(QStringLiteral(".protected"), Qt::CaseInsensitive)) {
        Inform(ReadLangText("Vault", "AlreadyProtected", "File was already moved to the document vault"));
        return;
    }
    // Encrypting a file from the data folder could take away something the program itself has to
    // read.
    if (LiesInUserDataFolder(path)) {
        Inform(ReadLangText("Vault", "OwnDataFile",
                            "This file belongs to the program's own data folder and cannot be moved to the "
                            "document vault."));
        return;
    }
    QString why;
    // Asked before AddToVault, so that a file which cannot be protected is refused with its reason
    // while the list is still untouched.
    if (!TVaultList::CanProtect(path, why)) {
        Inform(FailText(why));
        return;
    }
    if (VaultList().AddToVault(path)) {
        Inform(ReadLangText("Vault", "AddSuccess", "File successfully moved to the document vault"));
        RefreshVaultView(false);
    } else {
        Inform(FailText(VaultList().Problem()));
    }
}

void TfrmVault::btnOpenClick()
{
    const std::shared_ptr<TVaultItem> item = FocusedItem();
    if (!item)
        return;
    if (item->IsProtected) {
        // Opening takes the protection off for good: the program that opens the document
        // reads it in the clear. The user chooses before anything is decrypted.
        if (MessageForm(ReadLangText("Vault", "UnprotectToOpen",
                                     "The file you selected is encrypted. The protection will be removed in "
                                     "order to open the file.") +
                            QLatin1Char('\n') +
                            ReadLangText("Panel3", "Confirmation1c", "Do you wish to continue?"),
                        kMessageAsk) != mrYes)
            return;
        // The document is opened only after decryption succeeded; on failure the row stays as it
        // was.
        if (!VaultList().UnprotectVaultItem(*item)) {
            Inform(FailText(VaultList().Problem()));
            return;
        }
        // The row is updated before the file is opened, so it shows the decrypted state even when
        // no program can open the file.
        RefreshFocusedRow();
    }
    OpenLocalFile(item->FileName, this, [](const QString &reason) { Inform(reason); });
}

void TfrmVault::btnProtectClick()
{
    ChangeFocusedProtection(&TVaultList::ProtectVaultItem,
                            ReadLangText("Vault", "ProtectSuccess", "File successfully encrypted"));
}

void TfrmVault::btnUnprotectClick()
{
    ChangeFocusedProtection(&TVaultList::UnprotectVaultItem,
                            ReadLangText("Vault", "UnprotectSuccess", "File successfully decrypted"));
}

// The shared body of the Encrypt and Decrypt buttons, which differ only in the list method they
// pass and in the success text. The method changes the item itself, so the row can be refilled
// from it without a reload. The row is refreshed before the message appears, so the page behind it
// already shows the new state.
void TfrmVault::ChangeFocusedProtection(bool (TVaultList::*change)(TVaultItem &), const QString &success)
{
    const std::shared_ptr<TVaultItem> item = FocusedItem();
    if (!item)
        return;
    if (!(VaultList().*change)(*item)) {
        Inform(FailText(VaultList().Problem()));
        return;
    }
    RefreshFocusedRow();
    Inform(success);
}

void TfrmVault::btnDeleteClick()
{
    // The local shared pointer keeps the document alive while the dialog runs, even after the list
    // has dropped its entry.
    const std::shared_ptr<TVaultItem> item = FocusedItem();
    if (item && ShowVaultDeleteDialog(item))
        RefreshVaultView(false);
}

// The dialog is made on first use and then kept, so it must not carry anything over from one
// document to the next.
TfrmVaultDelete *TfrmVault::DeleteDialog()
{
    if (!FDeleteDialog)
        FDeleteDialog = std::make_unique<TfrmVaultDelete>();
    return FDeleteDialog.get();
}

bool TfrmVault::ShowVaultDeleteDialog(const std::shared_ptr<TVaultItem> &Item)
{
    TfrmVaultDelete *dialog = DeleteDialog();
    // Set before ShowModal, because the dialog's buttons do nothing without an item, and released
    // afterwards so that the kept dialog does not hold on to a document that may be gone. Any
    // result other than mrOk counts as not deleted.
    dialog->VaultItem = Item;
    const bool done = dialog->ShowModal() == mrOk;
    dialog->VaultItem.reset();
    return done;
}

TfrmVault *frmVault()
{
    return KeptPage<TfrmVault>().data();
}

// Makes the page visible in the panel and forces a reload, so changes made to the stored list
// since the last visit are picked up. The result is that of RefreshVaultView.
bool ShowVault(QWidget *hostPanel)
{
    return ShowKeptPage<TfrmVault>(hostPanel)->RefreshVaultView(true);
}

} // namespace qv
