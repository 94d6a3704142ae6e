#include "PrivacyGuiTest.h"

#include "../../core/Privacy/FakeHandler.h"

#include "core/Privacy/CriteriaFile.h"
#include "core/Privacy/IgnoreList.h"
#include "gui/Framework/ImageButton.h"
#include "gui/Privacy/IgnoreListWindow.h"

#include <QFile>
#include <QTreeWidget>

using namespace qv;
using qvtest::MakeFinding;

namespace {

class IgnoreListWindowTest : public qvtest::PrivacyGuiTest {
protected:
    void SetUp() override
    {
        PrivacyGuiTest::SetUp();
        ASSERT_NE(AddCriterion(qvtest::NewCriterion(ptCreditCard, "1234")), nullptr);
        ASSERT_NE(AddCriterion(qvtest::NewCriterion(ptSocialSecurity, "6789")), nullptr);
        ASSERT_TRUE(AddToIgnoreList(*MakeFinding(root + "/t/card.txt", "1234", ptCreditCard)));
        ASSERT_TRUE(AddToIgnoreList(*MakeFinding(root + "/t/mail.zip/letter.txt", "6789", ptSocialSecurity)));
        // A finding of a criterion the user has since deleted: its key cannot be taken apart.
        ASSERT_TRUE(AddToIgnoreList(*MakeFinding(root + "/t/old.txt", "5555", ptBankAccount)));
    }
    static QStringList Row(const TfrmIgnoreList &w, int row)
    {
        const QTreeWidgetItem *item = w.lvIgnored->topLevelItem(row);
        return {item->text(0), item->text(1), item->text(2)};
    }
};

TEST_F(IgnoreListWindowTest, ListsEveryIgnoredFindingAsTheResultsShowedIt)
{
    TfrmIgnoreList window;
    ASSERT_EQ(window.lvIgnored->topLevelItemCount(), 3);
    EXPECT_EQ(Row(window, 0), (QStringList{"Credit card", "1234", root + "/t/card.txt"}));
    EXPECT_EQ(Row(window, 1), (QStringList{"Social security", "6789", root + "/t/mail.zip/letter.txt"}));
    EXPECT_EQ(Row(window, 2), (QStringList{"", "", root + "/t/old.txt55553"}));
    EXPECT_TRUE(window.btnRemove->isEnabled());
}

// Remove takes the entry off the list and the file, so the next scan reports the finding again;
// the next entry is selected for the next Remove, and an emptied list leaves nothing to remove.
TEST_F(IgnoreListWindowTest, RemoveUndoesAnIgnoreAndMovesToTheNextEntry)
{
    TfrmIgnoreList window;
    window.lvIgnored->setCurrentItem(window.lvIgnored->topLevelItem(0));
    window.btnRemoveClick();
    EXPECT_FALSE(IsIgnored(*MakeFinding(root + "/t/card.txt", "1234", ptCreditCard)));
    ForgetIgnoreList(); // what the file holds
    EXPECT_FALSE(IsIgnored(*MakeFinding(root + "/t/card.txt", "1234", ptCreditCard)));
    EXPECT_TRUE(IsIgnored(*MakeFinding(root + "/t/mail.zip/letter.txt", "6789", ptSocialSecurity)));
    ASSERT_EQ(window.lvIgnored->topLevelItemCount(), 2);
    EXPECT_EQ(window.lvIgnored->currentItem(), window.lvIgnored->topLevelItem(0));
    window.btnRemoveClick();
    window.btnRemoveClick();
    EXPECT_EQ(window.lvIgnored->topLevelItemCount(), 0);
    EXPECT_TRUE(IgnoreListKeys().isEmpty());
    EXPECT_FALSE(window.btnRemove->isEnabled());
}

TEST_F(IgnoreListWindowTest, RemoveWithoutASelectionAsksForOne)
{
    TfrmIgnoreList window;
    qvtest::ModalAnswerer answers;
    answers.Message();
    window.btnRemoveClick();
    EXPECT_EQ(answers.Texts, QStringList{"Select an entry of the list first."});
    EXPECT_EQ(IgnoreListKeys().size(), 3);
}

// An ignore list that cannot be written keeps the entry, in the window and in the file, and the
// user hears why.
TEST_F(IgnoreListWindowTest, ARemovalThatCannotBeSavedSaysWhyAndKeepsTheEntry)
{
    TfrmIgnoreList window;
    const QString file = IgnoreListFileName();
    const QByteArray before = qvtest::ReadFile(file);
    // The file replaced by a folder: the list cannot be rewritten.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + "/x"));
    window.lvIgnored->setCurrentItem(window.lvIgnored->topLevelItem(1));
    qvtest::ModalAnswerer answers;
    answers.Message();
    window.btnRemoveClick();
    ASSERT_EQ(answers.Texts.size(), 1);
    EXPECT_TRUE(answers.Texts[0].startsWith("Unfortunately, the operation was not completed successfully\n"))
        << answers.Texts[0].toStdString();
    EXPECT_EQ(window.lvIgnored->topLevelItemCount(), 3);
    EXPECT_TRUE(IsIgnored(*MakeFinding(root + "/t/mail.zip/letter.txt", "6789", ptSocialSecurity)));
    EXPECT_FALSE(before.isEmpty());
}

} // namespace
