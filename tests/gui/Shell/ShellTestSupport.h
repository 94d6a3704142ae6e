#pragma once
// What the shell's window tests share: addresses recorded instead of opened, and a program
// folder of the test's own whose language file is loaded for the process.

#include "core/Common/LangText.h"
#include "gui/Framework/Desktop.h"

#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace qvtest {

// Records every address the program asks the desktop to open, instead of opening it.
class OpenedAddresses {
public:
    OpenedAddresses()
        : FPrevious(qv::SetOpenWebAddressHandler([this](const QUrl &url) {
              Urls.append(url);
              return true;
          }))
    {
    }
    ~OpenedAddresses() { qv::SetOpenWebAddressHandler(std::move(FPrevious)); }
    OpenedAddresses(const OpenedAddresses &) = delete;
    OpenedAddresses &operator=(const OpenedAddresses &) = delete;
    QList<QUrl> Urls;

private:
    qv::TOpenWebAddressHandler FPrevious;
};

// A program folder of the test's own (empty unless the test puts files there), English
// defaults for every text while the test runs and afterwards.
class ProgramFolderFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFolder.isValid());
        FPreviousProgramFolder = qv::ProgramFolder();
        qv::SetProgramFolder(FFolder.path());
        qv::LoadLanguageFile(FFolder.path(), 1);
    }
    void TearDown() override
    {
        qv::LoadLanguageFile(FFolder.path() + QStringLiteral("/none"), 1);
        qv::SetProgramFolder(FPreviousProgramFolder);
    }
    QString Folder() const { return FFolder.path(); }

private:
    QTemporaryDir FFolder;
    QString FPreviousProgramFolder;
};

} // namespace qvtest
