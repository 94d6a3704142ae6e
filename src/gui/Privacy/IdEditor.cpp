#include "gui/Privacy/IdEditor.h"

#include "core/Common/LangText.h"
#include "gui/Framework/PageLook.h"
#include "core/Privacy/CriteriaFile.h"
#include "core/Scan/CriterionShape.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Framework/Pictures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>

namespace qv {

namespace {

constexpr int kEditorWidth = 394;
constexpr int kEditorHeight = 269;
constexpr int kCaptionStrip = 20; // the strip that moves the dialog
constexpr int kBuiltInLength = 4;

// Spaces and control characters off both ends.
QString TrimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

// Upper case one code unit at a time, so the length never changes.
QString UpperUnits(QString text)
{
    for (QChar &c : text)
        c = c.toUpper();
    return text;
}

bool NoCommandModifier(const QKeyEvent *event)
{
    return !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

// A key that types a letter or a digit.
bool IsLetterOrDigitKey(const QKeyEvent *event)
{
    const QString text = event->text();
    return NoCommandModifier(event) && text.size() == 1 && text.at(0).isLetterOrNumber();
}

// A key that types characters (as against editing keys, shortcuts and pasting).
bool IsTypingKey(const QKeyEvent *event)
{
    const QString text = event->text();
    if (!NoCommandModifier(event) || text.isEmpty() || event->matches(QKeySequence::Paste))
        return false;
    for (QChar c : text)
        if (!c.isPrint())
            return false;
    return true;
}

// The editor is a window of its own, owned by the application: it is deleted by DestroyIDEditor
// (when the event loop has ended), never by a static destructor running after the application
// object is gone.
QPointer<TfrmIDEditor> &EditorInstance()
{
    static QPointer<TfrmIDEditor> editor;
    return editor;
}

} // namespace

// The criterion's edit box. With a built-in type selected, a fifth letter or digit cannot be
// typed into four characters (unless part of them is selected, which it then replaces), and a
// paste, drop or undo that would leave more than four characters (spaces at the ends not
// counted) is refused as a whole; both with the error beep and the editor's hint saying why.
class TCriteriaEdit : public QLineEdit {
public:
    TCriteriaEdit(TfrmIDEditor *editor, QWidget *parent) : QLineEdit(parent), FEditor(editor)
    {
        connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { AcceptedText = text; });
        connect(this, &QLineEdit::inputRejected, this, [this] { Refused(); });
        connect(this, &QLineEdit::textEdited, this, [this] { FEditor->ShowLengthHint(false); });
    }

    bool Typing = false;  // a typed character is being inserted
    QString AcceptedText; // the text before the edit under validation

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (FEditor->BuiltInType() && text().size() == kBuiltInLength && !hasSelectedText() &&
            IsLetterOrDigitKey(event)) {
            Refused();
            event->accept();
            return;
        }
        Typing = IsTypingKey(event);
        QLineEdit::keyPressEvent(event);
        Typing = false;
    }

    // The beep and the hint for an edit that was refused.
    void Refused()
    {
        QApplication::beep();
        if (FEditor->BuiltInType())
            FEditor->ShowLengthHint(true);
    }

private:
    TfrmIDEditor *FEditor;
};

class TCriteriaValidator : public QValidator {
public:
    TCriteriaValidator(TfrmIDEditor *editor, TCriteriaEdit *edit)
        : QValidator(edit), FEditor(editor), FEdit(edit)
    {
    }

    State validate(QString &input, int &) const override
    {
        if (FEditor->IsFilling || FEditor->FNormalising || FEdit->Typing || !FEditor->BuiltInType())
            return Acceptable;
        if (TrimControl(input).size() > kBuiltInLength && input.size() > FEdit->AcceptedText.size())
            return Invalid;
        return Acceptable;
    }

private:
    TfrmIDEditor *FEditor;
    TCriteriaEdit *FEdit;
};

TfrmIDEditor::TfrmIDEditor()
{
    setObjectName(QStringLiteral("frmIDEditor"));
    setWindowTitle(ProductName());
    setFixedSize(kEditorWidth, kEditorHeight);

    imgBackground = new QLabel(this);
    imgBackground->setGeometry(rect());
    imgBackground->setAttribute(Qt::WA_TransparentForMouseEvents);
    LoadPngResource(imgBackground, QStringLiteral("Form394x269"));

    lblCaption = MakePageLabel(this, QRect(16, 0, kEditorWidth - 32, 34), 15, true, Qt::white);
    lblCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblCaption->setText(ReadLangText("Privacy", "EditorCaption", "Select the type of ID information"));

    const int left = 24;
    const int width = kEditorWidth - 2 * left;
    lblType = MakePageLabel(this, QRect(left, 46, width, 20), 13, false, kPageTitleColor);
    lblType->setText(ReadLangText("Privacy", "Type", "ID Type"));
    cbbType = new QComboBox(this);
    cbbType->setObjectName(QStringLiteral("cbbType"));
    cbbType->setGeometry(left, 67, width, 26);
    for (int type = 0; type < kPrivacySearchItemTypeCount; ++type)
        cbbType->addItem(TypeLabel(TPrivacySearchItemType(type)));
    cbbType->view()->setMinimumWidth(300);

    lblCriteria = MakePageLabel(this, QRect(left, 101, width, 20), 13, false, kPageTitleColor);
    lblCriteria->setText(ReadLangText("Privacy", "SearchCriteria", "Search Criteria"));
    lblCriteriaHint = MakePageLabel(this, lblCriteria->geometry(), 12, true, QColor(0xB0, 0x30, 0x2A));
    lblCriteriaHint->setObjectName(QStringLiteral("lblCriteriaHint"));
    lblCriteriaHint->setText(
        ReadLangText("Privacy", "LenghtExact", "Length of a criterion must be exactly 4 characters"));
    lblCriteriaHint->hide();
    auto *criteria = new TCriteriaEdit(this, this);
    criteria->setValidator(new TCriteriaValidator(this, criteria));
    edtCriteria = criteria;
    edtCriteria->setObjectName(QStringLiteral("edtCriteria"));
    edtCriteria->setGeometry(left, 122, width, 26);

    lblDescription = MakePageLabel(this, QRect(left, 156, width, 20), 13, false, kPageTitleColor);
    lblDescription->setText(ReadLangText("Privacy", "Description", "Description"));
    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    edtDescription->setGeometry(left, 177, width, 26);

    // OK and Cancel at the bottom right.
    btnCancel =
        MakePageButton(this, QRect(kEditorWidth - left - 100, 222, 100, 26),
                       QStringLiteral("ButtonGrey100x26"), ReadLangText("Buttons", "Cancel", "Cancel"));
    btnOk = MakePageButton(this, QRect(btnCancel->x() - 10 - 100, 222, 100, 26),
                           QStringLiteral("Button100x26"), ReadLangText("Buttons", "OK", "OK"));

    setTabOrder(cbbType, edtCriteria);
    setTabOrder(edtCriteria, edtDescription);
    setTabOrder(edtDescription, btnOk);
    setTabOrder(btnOk, btnCancel);

    connect(btnOk, &TImageButton::Click, this, [this] { btnOkClick(); });
    connect(btnCancel, &TImageButton::Click, this, [this] { CloseModal(mrCancel); });
    connect(cbbType, &QComboBox::currentIndexChanged, this, [this] {
        ShowLengthHint(false);
        if (!IsFilling)
            edtCriteria->setText(QString()); // also drops the undo history of the old type
    });
}

bool TfrmIDEditor::BuiltInType() const
{
    return cbbType->currentIndex() != ptCustom;
}

void TfrmIDEditor::ShowLengthHint(bool show)
{
    lblCriteriaHint->setVisible(show);
    lblCriteria->setVisible(!show);
    // The hint says why a character was refused; the box then holds a criterion that may well
    // be right, so the hint goes again after a few seconds.
    if (!FHintTimer) {
        FHintTimer = new QTimer(this);
        FHintTimer->setSingleShot(true);
        connect(FHintTimer, &QTimer::timeout, this, [this] { ShowLengthHint(false); });
    }
    if (show)
        FHintTimer->start(kHintMs);
    else
        FHintTimer->stop();
}

void TfrmIDEditor::btnOkClick()
{
    const QString criterion = UpperUnits(TrimControl(edtCriteria->text()));
    FNormalising = true;
    edtCriteria->setText(criterion);
    FNormalising = false;
    if (BuiltInType()) {
        if (criterion.size() != kBuiltInLength) {
            MessageForm(
                ReadLangText("Privacy", "LenghtExact", "Length of a criterion must be exactly 4 characters"),
                kMessageInform);
            edtCriteria->setFocus();
            return;
        }
    } else if (criterion.size() < kBuiltInLength) {
        MessageForm(ReadLangText("Privacy", "LenghtMore", "Length of a criterion must be at least 4 characters"),
                    kMessageInform);
        edtCriteria->setFocus();
        return;
    }
    const auto type = TPrivacySearchItemType(cbbType->currentIndex());
    if (!CriterionFitsLayouts(type, criterion)) {
        MessageForm(ReadLangText("Privacy", "NoSuchEnding", "No number of this kind ends in these characters"),
                    kMessageInform);
        edtCriteria->setFocus();
        return;
    }
    if (HoldsCriterion(GetCriteriaList(), type, criterion, Editing)) {
        MessageForm(ReadLangText("Privacy", "Duplicate", "This ID item is already in the list"), kMessageInform);
        edtCriteria->setFocus();
        return;
    }
    CloseModal(mrOk);
}

bool TfrmIDEditor::IsCaptionPoint(const QPoint &pos) const
{
    return pos.y() >= 0 && pos.y() < kCaptionStrip;
}

void TfrmIDEditor::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && IsShowingModal()) {
        event->accept();
        btnOkClick();
        return;
    }
    TFormParent::keyPressEvent(event);
}

void TfrmIDEditor::showEvent(QShowEvent *event)
{
    TFormParent::showEvent(event);
    edtCriteria->setFocus();
}

TfrmIDEditor *frmIDEditor()
{
    QPointer<TfrmIDEditor> &editor = EditorInstance();
    if (!editor) {
        editor = new TfrmIDEditor();
        static bool hooked = false;
        if (!hooked && qApp) {
            hooked = true;
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { DestroyIDEditor(); });
        }
    }
    return editor.data();
}

void DestroyIDEditor()
{
    QPointer<TfrmIDEditor> &editor = EditorInstance();
    if (!editor || editor->IsShowingModal())
        return; // nothing to end, or still in use (it then goes with the process)
    delete editor.data();
}

bool EditCriterion(TPrivacySearchItem &item)
{
    TfrmIDEditor *editor = frmIDEditor();
    editor->Editing = &item;
    editor->IsFilling = true;
    // A type outside the 13 is labelled "Other" everywhere; the list shows it as that item.
    const int type = item.ItemType < kPrivacySearchItemTypeCount ? int(item.ItemType) : int(ptCustom);
    editor->cbbType->setCurrentIndex(type);
    editor->edtCriteria->setText(item.text());
    editor->edtDescription->setText(item.description());
    editor->ShowLengthHint(false);
    editor->IsFilling = false;
    const int result = editor->ShowModal();
    editor->Editing = nullptr;
    if (result != mrOk)
        return false;
    item.ItemType = TPrivacySearchItemType(editor->cbbType->currentIndex());
    // A pasted line break or escape never reaches the record: it is a space, as in the file.
    item.setText(WithoutControlCharacters(editor->edtCriteria->text()).left(kCriterionTextUnits));
    item.setDescription(WithoutControlCharacters(editor->edtDescription->text()).left(kCriterionDescriptionUnits));
    return true;
}

} // namespace qv
