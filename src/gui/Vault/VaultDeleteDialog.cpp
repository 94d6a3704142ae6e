/*
 * Asks how a vault document is to be deleted and carries out the choice. The caller sets VaultItem
 * before showing the dialog; each button then works on that item through the shared VaultList().
 * Success closes the dialog with mrOk, which tells the caller that the list has to be shown again,
 * while a failure shows its reason and leaves the dialog open for another choice.
 */
#include "gui/Vault/VaultDeleteDialog.h"

#include "core/Common/LangText.h"
#include "core/Common/Shredder.h"
#include "core/Vault/VaultList.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/PageLook.h"
#include "gui/Vault/VaultForm.h"

#include <QFile>
#include <QLabel>

namespace qv {

TfrmVaultDelete::TfrmVaultDelete() : TPictureDialog(QStringLiteral("Form388x135"), QSize(388, 135))
{
    setObjectName(QStringLiteral("frmVaultDelete"));
    lblTopCaption->setText(ReadLangText("Buttons", "Delete", "Delete"));
    const int left = 12;
    const int inner = width() - 2 * left;
    lblText1 = MakePageLabel(this, QRect(left, 38, inner, 18), 12, true, kPageTitleColor);
    lblText1->setText(ReadLangText("Vault", "RemoveText1", "You have two options for deleting this file:"));
    lblText2 = MakePageLabel(this, QRect(left, 58, inner, 18), 11, false, kPageTextColor);
    lblText2->setText(ReadLangText("Vault", "RemoveText2",
                                   "Shred - permanently delete the file and make it unrecoverable"));
    lblText3 = MakePageLabel(this, QRect(left, 76, inner, 18), 11, false, kPageTextColor);
    lblText3->setText(
        ReadLangText("Vault", "RemoveText3", "Remove from list - remove the file from the protected vault"));
    // The buttons are laid out from the right edge: at a width of 388 btnRemove starts at 388 - 12
    // - 157 = 219 and btnShred, 10 pixels to its left, at 219 - 10 - 120 = 89. btnShred reads the
    // position of btnRemove, so btnRemove is made first.
    btnRemove = MakePageButton(this, QRect(width() - left - 157, 98, 157, 31), QStringLiteral("Button157x31"),
                               ReadLangText("Vault", "RemoveFromList", "Remove from list"));
    btnShred = MakePageButton(this, QRect(btnRemove->x() - 10 - 120, 98, 120, 32),
                              QStringLiteral("ButtonRed120x32"), ReadLangText("Actions", "Action2", "Shred"));
    btnShred->setObjectName(QStringLiteral("btnShred"));
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    connect(btnShred, &TImageButton::Click, this, [this] { btnShredClick(); });
    connect(btnRemove, &TImageButton::Click, this, [this] { btnRemoveClick(); });
}

void TfrmVaultDelete::btnShredClick()
{
    // Without a document there is nothing to act on, and the path below is built from the item.
    if (!VaultItem)
        return;
    // Shredding cannot be undone: the user confirms it, as on the results page.
    if (!ConfirmShredding(1))
        return;
    // A protected document exists only as its encrypted copy.
    const QString path =
        VaultItem->IsProtected ? VaultItem->FileName + QStringLiteral(".protected") : VaultItem->FileName;
    // As the shredder does elsewhere: a file it refuses stays, and stays listed; it is never
    // only unlinked while its content (or another name of it) stays on the disk.
    const TShredResult shred = ShredFile(path);
    // The entry leaves the list only once the shredder reports Done, so a file that is still there
    // keeps its row. If the list then reports a problem, the user is told but the dialog still
    // closes with mrOk, because the file itself is gone. RemoveFromVault gets false here and true
    // in btnRemoveClick, where the document is to survive in the clear.
    if (shred.Done) {
        if (!VaultList().RemoveFromVault(VaultItem, false))
            MessageForm(FailText(VaultList().Problem()), kMessageInform);
        CloseModal(mrOk);
        SayShredded(1);
        return;
    }
    // Reached only when shredding did not succeed; the dialog stays open and VaultItem is
    // unchanged, so the user can try again or take the other button.
    MessageForm(FailText(shred.Reason), kMessageInform);
}

void TfrmVaultDelete::btnRemoveClick()
{
    if (!VaultItem)
        return;
    // The dialog closes only on success; otherwise the list's own Problem() text explains why the
    // document is still in the vault.
    if (VaultList().RemoveFromVault(VaultItem, true)) {
        CloseModal(mrOk);
        return;
    }
    MessageForm(FailText(VaultList().Problem()), kMessageInform);
}

} // namespace qv
