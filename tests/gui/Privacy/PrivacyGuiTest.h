#pragma once
// What the ID-scan window tests share: a data folder of their own, a host panel of the main
// window's page size for the hub and the pages, the format handlers, and helpers to answer the
// ID editor and to wait for a scan.

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "core/Common/LangText.h"
#include "gui/Common/ScanHub.h"
#include "core/Privacy/CriteriaFile.h"
#include "core/Formats/FormatHandlers.h"
#include "gui/Privacy/IdEditor.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/ScanThread.h"
#include "gui/Framework/FormParent.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

// A credit-card number ending in the digits, as people write it.
inline QByteArray CardLine(const QByteArray &last4)
{
    return "paid with 4111 1111 1111 " + last4 + ".\r\n";
}

inline qv::TPrivacySearchItem SearchItem(qv::TPrivacySearchItemType type, const QString &text)
{
    qv::TPrivacySearchItem item;
    item.ItemType = type;
    item.setText(text);
    item.Enabled = true;
    return item;
}

inline std::unique_ptr<qv::TPrivacySearchItem> NewCriterion(qv::TPrivacySearchItemType type,
                                                            const QString &text,
                                                            const QString &description = {},
                                                            bool enabled = true)
{
    auto item = std::make_unique<qv::TPrivacySearchItem>(SearchItem(type, text));
    item->setDescription(description);
    item->Enabled = enabled;
    return item;
}

// The criteria file as the criteria list writes it.
struct SavedCriterion {
    int type;
    const char *text;
    const char *description;
    bool enabled;
};
inline QByteArray CriteriaFileBytes(const QList<SavedCriterion> &items)
{
    if (items.isEmpty())
        return {};
    QByteArray out = "\xEF\xBB\xBF";
    for (qsizetype i = 0; i < items.size(); ++i) {
        out += "[" + QByteArray::number(i) + "]\r\nType=" + QByteArray::number(items[i].type) +
               "\r\nText=" + items[i].text + "\r\nDescription=" + items[i].description +
               "\r\nEnabled=" + (items[i].enabled ? "1" : "0") + "\r\n";
    }
    return out;
}

// Answers the ID editor: chooses the type, puts the texts in and presses OK (or Cancel).
inline std::function<void(QWidget *)> AnswerEditor(qv::TPrivacySearchItemType type, const QString &criterion,
                                                   const QString &description = {}, bool ok = true)
{
    return [=](QWidget *window) {
        auto *editor = qobject_cast<qv::TfrmIDEditor *>(window);
        ASSERT_NE(editor, nullptr) << "not the ID editor: " << window->metaObject()->className();
        editor->cbbType->setCurrentIndex(type);
        editor->edtCriteria->setText(criterion);
        editor->edtDescription->setText(description);
        if (ok)
            editor->btnOkClick();
        else
            editor->CloseModal(qv::mrCancel);
    };
}

class PrivacyGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        root = m_tmp.path();
        qv::RegisterFormatHandlers();
        m_savedDataFolder = qv::UserDataFolder();
        qv::SetUserDataFolder(root + "/data");
        qv::ForgetCriteriaList();
        qv::ForgetIgnoreList();
        host = std::make_unique<QWidget>();
        host->resize(740, 430);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    void TearDown() override
    {
        EXPECT_TRUE(WaitForScanEnd());
        host.reset(); // the hub and its pages go with their host
        qv::ForgetCriteriaList();
        qv::ForgetIgnoreList();
        qv::SetUserDataFolder(m_savedDataFolder);
    }

    // Runs the event loop until the running scan has ended and its thread is gone.
    static bool WaitForScanEnd()
    {
        const bool ended = WaitFor([] { return !qv::ScanRunning(); }, 60000);
        if (ended)
            qv::WaitForScanThreadEnd();
        return ended;
    }

    void Make(const QString &relative, const QByteArray &bytes) { WriteFile(root + "/" + relative, bytes); }
    QString DataFile(const QString &name) const { return root + "/data/" + name; }

    QString root;
    std::unique_ptr<QWidget> host;

private:
    QTemporaryDir m_tmp;
    QString m_savedDataFolder;
};

} // namespace qvtest
