/*
 * Edits one password entry in a modal dialog with a generator link and a box that reveals the
 * password. Edit fills the fields, waits in ShowModal, writes them to the item only on mrOk and
 * empties them afterwards. Save and OkPressed both run btnSaveClick, where only the title is
 * required. The generator and the Show box act on the password field alone, so Cancel leaves the
 * item untouched whatever they did.
 */
#include "gui/Passwords/PasswordEditor.h"

#include "core/Common/LangText.h"
#include "core/Passwords/PasswordList.h"
#include "gui/Framework/Desktop.h"
#include "gui/Framework/MemoText.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/PageLook.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <iterator>

namespace qv {

namespace {

constexpr int kLeft = 20;
constexpr int kLabelWidth = 96;
constexpr int kRowHeight = 24;

} // namespace

TfrmPasswordEditor::TfrmPasswordEditor() : TPictureDialog(QStringLiteral("Form389x382"), QSize(389, 382))
{
    setObjectName(QStringLiteral("frmPasswordEditor"));
    lblCaption = lblTopCaption;
    // With a width of 389 the boxes start at 20 + 96 + 6 = 122 and are 389 - 20 - 122 = 247 wide,
    // ending at the right margin.
    const int boxLeft = kLeft + kLabelWidth + 6;
    const int boxWidth = width() - kLeft - boxLeft;
    // Makes one label and box pair. The pointers come in by reference, so each call sets the
    // members themselves, and lines that use a member must follow its call. A secret box gets its
    // geometry from MakePasswordEdit, a plain one from setGeometry.
    auto row = [&](int top, QLabel *&label, const QString &text, QLineEdit *&edit, bool secret) {
        label = MakePageLabel(this, QRect(kLeft, top, kLabelWidth, kRowHeight), 12, true, kPageTitleColor);
        label->setText(text);
        edit =
            secret ? MakePasswordEdit(this, QRect(boxLeft, top, boxWidth, kRowHeight)) : new QLineEdit(this);
        if (!secret)
            edit->setGeometry(boxLeft, top, boxWidth, kRowHeight);
    };
    row(46, lblTitle, ReadLangText("ID", "Title", "Title"), edtTitle, false);
    row(80, lblUsername, ReadLangText("Password", "Username", "Username"), edtUsername, false);
    row(114, lblPassword, ReadLangText("Password", "Password", "Password"), edtPassword, true);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    edtUsername->setObjectName(QStringLiteral("edtUsername"));
    edtPassword->setObjectName(QStringLiteral("edtPassword"));

    lblGenerate =
        MakePageLabel(this, QRect(boxLeft, 140, 10, 18), 11, false, palette().color(QPalette::Highlight));
    lblGenerate->setObjectName(QStringLiteral("lblGenerate"));
    lblGenerate->setText(ReadLangText("Password", "Generate", "Generate password"));
    // The 10 pixels given at creation are only a start value: the width can be measured once the
    // translated text is set, and the link then takes the room its words need.
    lblGenerate->setFixedWidth(lblGenerate->sizeHint().width());
    StyleAsLink(lblGenerate);
    MakeLabelKeyboardButton(lblGenerate);
    OnLabelClick(lblGenerate, [this] { lblGenerateClick(); });
    chkShowPassword = new QCheckBox(ReadLangText("Password", "ShowOne", "Show"), this);
    chkShowPassword->setObjectName(QStringLiteral("chkShowPassword"));
    chkShowPassword->setFont(UIFont(11));
    chkShowPassword->adjustSize();
    chkShowPassword->move(width() - kLeft - chkShowPassword->width(), 139);
    // toggled, unlike clicked, also fires when the state is changed in code, so the untick in Edit
    // hides the password again.
    connect(chkShowPassword, &QCheckBox::toggled, this,
            [this](bool show) { edtPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password); });

    row(166, lblURL, ReadLangText("Password", "URL", "URL"), edtURL, false);
    edtURL->setObjectName(QStringLiteral("edtURL"));

    lblNote = MakePageLabel(this, QRect(kLeft, 200, kLabelWidth, kRowHeight), 12, true, kPageTitleColor);
    lblNote->setText(ReadLangText("Notes", "Note", "Note"));
    mmoNote = new QPlainTextEdit(this);
    mmoNote->setObjectName(QStringLiteral("mmoNote"));
    mmoNote->setGeometry(kLeft, 226, width() - 2 * kLeft, 100);
    mmoNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoNote->setTabChangesFocus(true);

    btnCancel =
        MakePageButton(this, QRect(width() - kLeft - 100, 340, 100, 26), QStringLiteral("ButtonGrey100x26"),
                       ReadLangText("Buttons", "Cancel", "Cancel"));
    btnSave = MakePageButton(this, QRect(btnCancel->x() - 10 - 100, 340, 100, 26),
                             QStringLiteral("Button100x26"), ReadLangText("ID", "Save", "Save"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSave, &TImageButton::Click, this, [this] { btnSaveClick(); });
    connect(btnCancel, &TImageButton::Click, this, [this] { CloseModal(mrCancel); });

    // Tab goes down the form as it reads, and Save comes before Cancel.
    QWidget *order[] = {edtTitle, edtUsername, edtPassword, lblGenerate, chkShowPassword,
                        edtURL,   mmoNote,     btnSave,     btnCancel};
    // Each step links a widget to the one before it, so i starts at 1: nine widgets make eight
    // links.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

bool TfrmPasswordEditor::Edit(TPasswordItem *item, bool isNew)
{
    edtTitle->setText(item ? item->Title : QString());
    edtUsername->setText(item ? item->Username : QString());
    edtPassword->setText(item ? item->Password : QString());
    edtURL->setText(item ? item->URL : QString());
    mmoNote->setPlainText(item ? NoteText(item->Text) : QString());
    // Done before the dialog shows, so that a tick left from the last entry does not reveal this
    // one's password.
    chkShowPassword->setChecked(false);
    lblCaption->setText(isNew ? ReadLangText("Password", "AddPaswCapt", "Add Password")
                              : ReadLangText("Password", "EditPaswCapt", "Edit Password"));
    const bool saved = ShowModal() == mrOk;
    if (saved && item) {
        item->Title = edtTitle->text();
        item->Username = edtUsername->text();
        item->Password = edtPassword->text();
        item->URL = edtURL->text();
        item->Text = NoteLines(mmoNote->toPlainText());
    }
    // The editor is kept: nothing of the entry stays in it.
    for (QLineEdit *edit : {edtTitle, edtUsername, edtPassword, edtURL})
        edit->clear();
    mmoNote->clear();
    return saved;
}

void TfrmPasswordEditor::btnSaveClick()
{
    // The trimmed texts go back into the boxes because Edit copies from there; the password loses
    // outer spaces too, while the note stays as typed.
    for (QLineEdit *edit : {edtTitle, edtUsername, edtPassword, edtURL})
        edit->setText(edit->text().trimmed());
    if (edtTitle->text().isEmpty()) {
        MessageForm(ReadLangText("ID", "FillTitle", "Please fill in the title"), kMessageInform);
        edtTitle->setFocus(); // where the user has to type next
        return;
    }
    CloseModal(mrOk);
}

void TfrmPasswordEditor::lblGenerateClick()
{
    // Replaces what the box held and leaves the echo mode alone: in a masked box the new password
    // is masked until Show is ticked.
    edtPassword->setText(GeneratePassword());
}

void TfrmPasswordEditor::showEvent(QShowEvent *event)
{
    TPictureDialog::showEvent(event);
    edtTitle->setFocus();
}

} // namespace qv
