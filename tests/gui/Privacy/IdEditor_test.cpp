// The ID editor: what OK stores or refuses, the keys it refuses, Enter and Escape.
#include "PrivacyGuiTest.h"

#include "gui/Privacy/IdEditor.h"
#include "gui/Framework/ImageButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

using namespace qv;

namespace {

// The editor is a window of the application; it goes before the application does.
class EditorCleanup : public testing::Environment {
public:
    // Runs once after the last test and not after each, because frmIDEditor() keeps a single
    // editor for the whole run and a widget has to be destroyed while the QApplication still
    // exists.
    void TearDown() override { DestroyIDEditor(); }
};
// GoogleTest takes ownership of the environment, so nothing deletes it here. The variable exists
// only to have its initialiser run before the tests start, and nothing reads it, hence
// maybe_unused.
[[maybe_unused]] testing::Environment *const g_editorCleanup =
    testing::AddGlobalTestEnvironment(new EditorCleanup);

using EditorTest = qvtest::PrivacyGuiTest;

const QString kLengthExact = QStringLiteral("Length of a criterion must be exactly 4 characters");
const QString kLengthMore = QStringLiteral("Length of a criterion must be at least 4 characters");
// Comes after the check of the length: "ab12" as a UK NIN has four characters and gets this
// message, while "12a" as a card gets the one about the length although it ends in a letter too.
const QString kNoSuchEnding = QStringLiteral("No number of this kind ends in these characters");

// One row of the table. An empty message means that OK has to accept, and stored is then the
// record's text. With a message, stored is compared with the text left in the editor's box: " 12ab
// " for a card leaves "12AB" there.
struct OkCase {
    // Becomes part of the test's name, so GoogleTest needs it to be unique in the table and free
    // of blanks and punctuation.
    const char *name;
    TPrivacySearchItemType type;
    QString input;
    QString stored;  // what the record holds after OK; empty when refused
    QString message; // the message shown when refused
};

class EditorOk : public qvtest::PrivacyGuiTest, public testing::WithParamInterface<OkCase> {};

TEST_P(EditorOk, StoresTheCleanedCriterionOrRefusesWithItsMessage)
{
    const OkCase &c = GetParam();
    // No row of the table stores "0000" or the description "before", so a record wrongly written
    // to, or wrongly left alone, shows in the checks.
    TPrivacySearchItem record = qvtest::SearchItem(ptCreditCard, QStringLiteral("0000"));
    record.setDescription(QStringLiteral("before"));
    const TPrivacySearchItem before = record;
    bool stayedOpen = false;
    QString boxAfterOk;
    qvtest::ModalAnswerer answers;
    answers
        .Then([&](QWidget *window) {
            auto *editor = qobject_cast<TfrmIDEditor *>(window);
            ASSERT_NE(editor, nullptr);
            // The type goes first: changing it empties the criterion box, so a text set earlier
            // would be lost.
            editor->cbbType->setCurrentIndex(c.type);
            editor->edtCriteria->setText(c.input);
            editor->edtDescription->setText(QStringLiteral("my note"));
            // A refusal shows its message from inside this call and uses up the Message answer
            // queued below, so the next lines see the editor as it is after the message was
            // closed.
            editor->btnOkClick();
            boxAfterOk = editor->edtCriteria->text();
            // An accepted OK has closed the editor by now. After a refusal it is still open and
            // has to be cancelled here, or EditCriterion would not return.
            stayedOpen = editor->isVisible();
            if (stayedOpen)
                editor->CloseModal(mrCancel);
        })
        .Message();
    // Accepted cases leave the queued Message answer unused, which is why this test does not check
    // Pending.
    const bool confirmed = EditCriterion(record);
    EXPECT_TRUE(answers.Unexpected.isEmpty()) << answers.Unexpected.join(",").toStdString();
    if (c.message.isEmpty()) {
        EXPECT_TRUE(confirmed);
        EXPECT_FALSE(stayedOpen);
        EXPECT_TRUE(answers.Texts.isEmpty());
        EXPECT_EQ(record.ItemType, c.type);
        EXPECT_EQ(record.text(), c.stored);
        EXPECT_EQ(record.description(), "my note");
    } else {
        EXPECT_FALSE(confirmed);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(answers.Texts, QStringList{c.message});
        // The box shows what OK made of the text; the record is untouched.
        EXPECT_EQ(boxAfterOk, c.stored);
        EXPECT_EQ(record.ItemType, before.ItemType);
        EXPECT_EQ(record.text(), before.text());
        EXPECT_EQ(record.description(), before.description());
    }
}

// Sixty characters, more than the 51 that are kept: the stored text is ABCDEFGHIJ five times and
// one more A.
const QString k60 = QStringLiteral("abcdefghij").repeated(6);

// The rows show the order of work in OK: trim blanks and control characters at the ends,
// upper-case, check the length, then check the ending. " 34 c " becomes "34 C", whose inner blank
// counts as the fourth character, so it is accepted; four blanks become an empty text and fail on
// the length.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorOk,
    testing::Values(
        OkCase{"CardTrimmed", ptCreditCard, " 1234 ", "1234", {}},
        // Card, social security and other all-digit kinds end in no letter.
        OkCase{"CardLettersRefused", ptCreditCard, " 12ab ", "12AB", kNoSuchEnding},
        OkCase{"SocialSecurityLetterRefused", ptSocialSecurity, "123x", "123X", kNoSuchEnding},
        OkCase{"UkNinTrimmedAndUpperCased", ptEnglandNIN, " 456c ", "456C", {}},
        OkCase{"UkNinLettersBeforeTheDigitsRefused", ptEnglandNIN, "ab12", "AB12", kNoSuchEnding},
        OkCase{"ItalianCodeMixed", ptItalyFiscal, "205z", "205Z", {}},
        OkCase{"CardControlCharactersTrimmed", ptCreditCard, "\t0987\r\n", "0987", {}},
        OkCase{"CardThreeCharacters", ptCreditCard, "12a", "12A", kLengthExact},
        OkCase{"CardFiveCharacters", ptCreditCard, "1234-5", "1234-5", kLengthExact},
        OkCase{"CardEmpty", ptCreditCard, "", "", kLengthExact},
        OkCase{"CardBlanksOnly", ptCreditCard, "    ", "", kLengthExact},
        OkCase{"SpanishDniEndsInALetter", ptSpainDNI, "567z", "567Z", {}},
        OkCase{"UkNinInnerBlankCounts", ptEnglandNIN, " 34 c ", "34 C", {}},
        OkCase{"CanadianSinThreeAfterTrim", ptCanadaSIN, " 123 ", "123", kLengthExact},
        OkCase{"CustomFour", ptCustom, "abcd", "ABCD", {}},
        OkCase{"CustomThree", ptCustom, "abc", "ABC", kLengthMore},
        OkCase{"CustomThreeAfterTrim", ptCustom, "  abc  ", "ABC", kLengthMore},
        OkCase{"CustomLongIsCutTo51", ptCustom, k60, k60.toUpper().left(51), {}},
        // One code unit at a time: the sharp s has no single upper-case letter and stays.
        OkCase{"CustomSharpS", ptCustom, QString::fromUtf8("straße"), QString::fromUtf8("STRAßE"), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A criterion the list already holds with the same type is refused, with the field in focus; the
// record being edited may keep its own criterion, and the same characters of another type are
// another criterion.
TEST_F(EditorTest, ADuplicateCriterionIsRefused)
{
    ASSERT_TRUE(AddCriterion(qvtest::NewCriterion(ptCreditCard, "1234")));
    struct Case {
        const char *name;
        TPrivacySearchItemType type;
        const char *text;
        bool editTheListed; // edit the listed record instead of adding a new one
        bool refused;
    } cases[] = {
        {"SameTypeAndText", ptCreditCard, "1234", false, true},
        {"AnotherType", ptSocialSecurity, "1234", false, false},
        {"TheRecordItself", ptCreditCard, "1234", true, false},
        {"AnotherText", ptCreditCard, "5678", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A local record that the loop does not add to the list, so 1234 stays the only listed
        // criterion and the cases do not affect each other.
        TPrivacySearchItem fresh = qvtest::SearchItem(ptCreditCard, QStringLiteral("0000"));
        // For TheRecordItself this binds to the object that the list holds, not to a copy of it,
        // as when a listed row is edited.
        TPrivacySearchItem &record = c.editTheListed ? *GetCriteriaList().front() : fresh;
        bool stayedOpen = false, focused = false;
        qvtest::ModalAnswerer answers;
        answers
            .Then([&](QWidget *window) {
                auto *editor = qobject_cast<TfrmIDEditor *>(window);
                ASSERT_NE(editor, nullptr);
                editor->cbbType->setCurrentIndex(c.type);
                editor->edtCriteria->setText(QString::fromLatin1(c.text));
                editor->btnOkClick();
                stayedOpen = editor->isVisible();
                // focusWidget() of a window names the child that has the focus or will get it when
                // the window is activated, so the check does not depend on the desktop having
                // activated the editor.
                focused = editor->focusWidget() == editor->edtCriteria;
                if (stayedOpen)
                    editor->CloseModal(mrCancel);
            })
            .Message();
        // For an accepted case the editor closes itself in btnOkClick and the message answer is
        // left over; for a refused one the Cancel above ends the call with false.
        const bool confirmed = EditCriterion(record);
        EXPECT_EQ(confirmed, !c.refused);
        EXPECT_EQ(stayedOpen, c.refused);
        if (c.refused) {
            EXPECT_EQ(answers.Texts, QStringList{"This ID item is already in the list"});
            EXPECT_TRUE(focused);
        }
    }
}

TEST_F(EditorTest, EditorShowsTheRecordAndKeepsItsTextWhileFilling)
{
    TPrivacySearchItem record = qvtest::SearchItem(ptSpainDNI, QStringLiteral("678Z"));
    record.setDescription(QStringLiteral("passport"));
    int shownType = -1;
    QString shownText, shownDescription;
    qvtest::ModalAnswerer answers;
    answers.Then([&](QWidget *window) {
        auto *editor = qobject_cast<TfrmIDEditor *>(window);
        ASSERT_NE(editor, nullptr);
        shownType = editor->cbbType->currentIndex();
        // Filling sets the type as well, and that must not count as a change by the user, which
        // would empty this box and lose 678Z.
        shownText = editor->edtCriteria->text();
        shownDescription = editor->edtDescription->text();
        editor->CloseModal(mrCancel);
    });
    EXPECT_FALSE(EditCriterion(record));
    EXPECT_EQ(shownType, ptSpainDNI);
    EXPECT_EQ(shownText, "678Z");
    EXPECT_EQ(shownDescription, "passport");
}

TEST_F(EditorTest, EditorTexts)
{
    TfrmIDEditor *editor = frmIDEditor();
    EXPECT_EQ(editor->size(), QSize(394, 269));
    EXPECT_EQ(editor->lblCaption->text(), "Select the type of ID information");
    EXPECT_EQ(editor->lblType->text(), "ID Type");
    EXPECT_EQ(editor->lblCriteria->text(), "Search Criteria");
    EXPECT_EQ(editor->lblDescription->text(), "Description");
    EXPECT_EQ(editor->btnOk->Caption(), "OK");
    EXPECT_EQ(editor->btnCancel->Caption(), "Cancel");
    ASSERT_EQ(editor->cbbType->count(), kPrivacySearchItemTypeCount);
    // The index in the box and the enum value are the same number. The tests rely on it when they
    // pass a type to setCurrentIndex or compare currentIndex() with one; a box in another order
    // would make them pick the wrong type.
    for (int i = 0; i < kPrivacySearchItemTypeCount; ++i)
        EXPECT_EQ(editor->cbbType->itemText(i), TypeLabel(TPrivacySearchItemType(i)));
    EXPECT_EQ(editor->cbbType->itemText(ptCreditCard), "Last 4 digits of credit card");
    EXPECT_EQ(frmIDEditor(), editor) << "created once and kept";
}

// The editor shown without a modal loop, for typing into it.
class EditorKeys : public qvtest::PrivacyGuiTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and taken down last, so the editor is shown and hidden
        // while the fixture's surroundings are in place. EditCriterion is no use for these tests,
        // as it returns only when the editor has closed; here the window is shown directly and
        // must be on the screen before keys are sent to it.
        PrivacyGuiTest::SetUp();
        editor = frmIDEditor();
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    }
    void TearDown() override
    {
        // The same editor serves the next test, so it is hidden and its flag put back. With
        // IsFilling left on, a later change of type would no longer empty the criterion.
        editor->hide();
        editor->IsFilling = false;
        PrivacyGuiTest::TearDown();
    }
    // Fills the editor as EditCriterion does.
    void Fill(TPrivacySearchItemType type, const QString &text)
    {
        // While the flag is on, the change of type leaves the criterion alone. It goes off again
        // before any typing, so what the test does next is handled as the user's own edit.
        editor->IsFilling = true;
        editor->cbbType->setCurrentIndex(type);
        editor->edtCriteria->setText(text);
        editor->IsFilling = false;
        editor->edtCriteria->setFocus();
        // Puts the cursor after the last character with nothing selected, so the next key or paste
        // adds to the text instead of replacing it.
        editor->edtCriteria->end(false);
    }
    void Paste(const QString &clip)
    {
        // Goes through the real clipboard and the platform's paste shortcut, so the editor's own
        // key handling is part of the test. What the clipboard held before is lost.
        QGuiApplication::clipboard()->setText(clip);
        QTest::keySequence(editor->edtCriteria, QKeySequence::Paste);
    }
    TfrmIDEditor *editor = nullptr;
};

TEST_F(EditorKeys, AFifthLetterOrDigitIsRefusedOtherKeysPass)
{
    Fill(ptCreditCard, {});
    QTest::keyClicks(editor->edtCriteria, "12345");
    // The first four digits fill the box and the 5 is dropped as it is typed, without a message.
    EXPECT_EQ(editor->edtCriteria->text(), "1234");
    QTest::keyClicks(editor->edtCriteria, "z");
    EXPECT_EQ(editor->edtCriteria->text(), "1234");
    // Not a letter or digit: passes; with five characters the rule no longer holds.
    QTest::keyClicks(editor->edtCriteria, "-5");
    // The dash makes five characters, and the rule looks for exactly four, so the 5 after it gets
    // in as well. Such a text is left for OK, which refuses "1234-5" for its length.
    EXPECT_EQ(editor->edtCriteria->text(), "1234-5");
    // Editing keys still work on four characters.
    Fill(ptSpainDNI, QStringLiteral("678Z"));
    QTest::keyClick(editor->edtCriteria, Qt::Key_Backspace);
    EXPECT_EQ(editor->edtCriteria->text(), "678");
    QTest::keyClicks(editor->edtCriteria, "QR");
    // Backspace freed one place: Q takes it and makes four again, so R is dropped.
    EXPECT_EQ(editor->edtCriteria->text(), "678Q");
}

TEST_F(EditorKeys, ASelectedPartIsReplaced)
{
    Fill(ptCreditCard, QStringLiteral("1234"));
    // The box is full, yet the 9 is let in, because it takes the place of the selected 2 and the
    // length stays at four.
    editor->edtCriteria->setSelection(1, 1); // "2"
    QTest::keyClicks(editor->edtCriteria, "9");
    EXPECT_EQ(editor->edtCriteria->text(), "1934");
    // Select all with the keyboard, then type over it.
    QTest::keyClick(editor->edtCriteria, Qt::Key_A, Qt::ControlModifier);
    // Control+A works on a full box: with Control held the key is a command, not a fifth letter.
    ASSERT_EQ(editor->edtCriteria->selectedText(), "1934");
    QTest::keyClicks(editor->edtCriteria, "5");
    EXPECT_EQ(editor->edtCriteria->text(), "5");
}

TEST_F(EditorKeys, ACustomCriterionTakesAnyLength)
{
    Fill(ptCustom, {});
    QTest::keyClicks(editor->edtCriteria, "secret words");
    EXPECT_EQ(editor->edtCriteria->text(), "secret words");
    Paste(QStringLiteral(" and more"));
    // Twelve characters and nine more make 21, with no refusal. The blank at the start of the
    // pasted text is kept, as trimming waits for OK.
    EXPECT_EQ(editor->edtCriteria->text(), "secret words and more");
}

struct PasteCase {
    const char *name;
    QString before;
    int selectFrom, selectLength; // -1: nothing selected, cursor at the end
    QString clip;
    QString after;
    bool hint; // the "exactly 4" hint shows in place of the criterion's label
};

class EditorPaste : public EditorKeys, public testing::WithParamInterface<PasteCase> {};

// A built-in criterion never grows past four characters (blanks at the ends aside) by pasting:
// such a paste is refused whole, and the hint beside the box says why until the next edit.
TEST_P(EditorPaste, IsRefusedWhenTheCriterionWouldGrowPastFour)
{
    const PasteCase &c = GetParam();
    Fill(ptCreditCard, c.before);
    // With nothing selected the paste goes to the end of the text, where Fill has left the cursor.
    if (c.selectFrom >= 0)
        editor->edtCriteria->setSelection(c.selectFrom, c.selectLength);
    Paste(c.clip);
    EXPECT_EQ(editor->edtCriteria->text(), c.after);
    // isVisible() is true only while the window itself is shown, so these checks need the editor
    // that SetUp has put on the screen. Hint and label take turns: one shows exactly when the
    // other does not.
    EXPECT_EQ(editor->lblCriteriaHint->isVisible(), c.hint);
    EXPECT_EQ(editor->lblCriteria->isVisible(), !c.hint);
    if (c.hint) {
        EXPECT_EQ(editor->lblCriteriaHint->text(), "Length of a criterion must be exactly 4 characters");
        // The next change of the box takes the hint away.
        QTest::keyClick(editor->edtCriteria, c.after.isEmpty() ? Qt::Key_1 : Qt::Key_Backspace);
        // Backspace changes nothing in an empty box, so after a refused paste into one a digit is
        // typed instead; either way the text changes, and that hides the hint.
        EXPECT_FALSE(editor->lblCriteriaHint->isVisible());
        EXPECT_TRUE(editor->lblCriteria->isVisible());
    }
}

// What counts is the text the paste would leave, without blanks at its ends. Onto "12", "345"
// would make five characters, so the box keeps "12" and takes no part of the clip. Over the "34"
// of "1234", "ab" leaves four and is accepted, while "abc" would make "12abc" and is refused.
// Letters pass for a card here, because the ending is judged only at OK.
INSTANTIATE_TEST_SUITE_P(Table, EditorPaste,
                         testing::Values(PasteCase{"IntoEmpty", "", -1, 0, "1234", "1234", false},
                                         PasteCase{"BlanksAtTheEndsDoNotCount", "", -1, 0, " 12ab ",
                                                   " 12ab ", false},
                                         PasteCase{"WholeCardNumber", "", -1, 0, "4111 1111 1111 1234", "", true},
                                         PasteCase{"OntoTwo", "12", -1, 0, "345", "12", true},
                                         PasteCase{"OntoFour", "1234", -1, 0, "5", "1234", true},
                                         PasteCase{"OverTheSelection", "1234", 0, 4, "9876", "9876", false},
                                         PasteCase{"OverPartOfIt", "1234", 2, 2, "ab", "12ab", false},
                                         PasteCase{"OverPartTooLong", "1234", 2, 2, "abc", "1234", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EditorKeys, ChangingTheTypeEmptiesTheCriterionButFillingDoesNot)
{
    Fill(ptCustom, QStringLiteral("LONG CUSTOM TEXT"));
    EXPECT_EQ(editor->edtCriteria->text(), "LONG CUSTOM TEXT");
    // Fill has switched IsFilling off, so this counts as the user's change. Without the emptying,
    // sixteen characters would stand under a type that takes exactly four.
    editor->cbbType->setCurrentIndex(ptBankAccount);
    EXPECT_EQ(editor->edtCriteria->text(), "");
    // Undo cannot bring the custom text back into a built-in criterion.
    QTest::keySequence(editor->edtCriteria, QKeySequence::Undo);
    // How the box is emptied matters: QLineEdit::setText drops the undo history, while
    // QLineEdit::clear can be undone and would let the old text return.
    EXPECT_EQ(editor->edtCriteria->text(), "");
}

TEST_F(EditorTest, EnterIsOkEscapeIsCancel)
{
    TPrivacySearchItem record = qvtest::SearchItem(ptCreditCard, QStringLiteral("0000"));
    qvtest::ModalAnswerer answers;
    answers.Then([](QWidget *window) {
        auto *editor = qobject_cast<TfrmIDEditor *>(window);
        ASSERT_NE(editor, nullptr);
        editor->edtCriteria->setText(QStringLiteral("4321"));
        // Sent to the text box and not to the OK button: the editor has to turn the key into OK
        // wherever the focus is.
        QTest::keyClick(editor->edtCriteria, Qt::Key_Return);
    });
    EXPECT_TRUE(EditCriterion(record));
    EXPECT_EQ(record.text(), "4321");

    answers.Then([](QWidget *window) {
        auto *editor = qobject_cast<TfrmIDEditor *>(window);
        ASSERT_NE(editor, nullptr);
        editor->edtCriteria->setText(QStringLiteral("9999"));
        QTest::keyClick(editor->edtCriteria, Qt::Key_Escape);
    });
    EXPECT_FALSE(EditCriterion(record));
    // The record still holds what Enter stored in the first part; the 9999 typed before Escape is
    // thrown away.
    EXPECT_EQ(record.text(), "4321");

    // Enter with a wrong length gives the message and the editor stays open.
    bool stayedOpen = false;
    answers
        .Then([&](QWidget *window) {
            auto *editor = qobject_cast<TfrmIDEditor *>(window);
            ASSERT_NE(editor, nullptr);
            editor->edtCriteria->setText(QStringLiteral("12"));
            // Key_Enter is the key on the number pad and Key_Return the main one, so between them
            // the two parts cover both keys, and both text boxes as well.
            QTest::keyClick(editor->edtDescription, Qt::Key_Enter);
            stayedOpen = editor->isVisible();
            editor->CloseModal(mrCancel);
        })
        .Message();
    EXPECT_FALSE(EditCriterion(record));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(answers.Texts, QStringList{kLengthExact});
}

TEST_F(EditorTest, OnlyTheTopTwentyPixelsMoveTheEditor)
{
    // The using-declaration makes the member callable from the test without changing the access
    // that the editor itself gives. The probe is an editor of its own, never shown, and not the
    // one that frmIDEditor() keeps.
    struct Probe : TfrmIDEditor {
        using TfrmIDEditor::IsCaptionPoint;
    };
    const Probe probe;
    EXPECT_TRUE(probe.IsCaptionPoint(QPoint(200, 0)));
    EXPECT_TRUE(probe.IsCaptionPoint(QPoint(10, 19)));
    // Rows count from 0, so y = 19 is the twentieth and last one that moves the window, and y = 20
    // is the first that does not.
    EXPECT_FALSE(probe.IsCaptionPoint(QPoint(10, 20)));
    EXPECT_FALSE(probe.IsCaptionPoint(QPoint(200, 150)));
}

// Control characters pasted into the boxes reach neither the record nor the criteria file.
TEST_F(EditorTest, ControlCharactersBecomeSpaces)
{
    TPrivacySearchItem record = qvtest::SearchItem(ptCustom, QStringLiteral("WORD"));
    qvtest::ModalAnswerer answers;
    answers.Then([&](QWidget *window) {
        auto *editor = qobject_cast<TfrmIDEditor *>(window);
        ASSERT_NE(editor, nullptr);
        editor->cbbType->setCurrentIndex(ptCustom);
        editor->edtCriteria->setText(QStringLiteral("ab\ncd"));
        // A line break left in the text would put "[5]" at the start of a line of its own, and in
        // an ini file such a line begins a section.
        editor->edtDescription->setText(QStringLiteral("my\n[5]\x1b"));
        editor->btnOkClick();
    });
    ASSERT_TRUE(EditCriterion(record));
    EXPECT_EQ(record.text(), "AB CD");
    // The description is neither trimmed nor upper-cased: the control character at its end becomes
    // a blank, and that blank stays.
    EXPECT_EQ(record.description(), "my [5] ");
}

} // namespace
