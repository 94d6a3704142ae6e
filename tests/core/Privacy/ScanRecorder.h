#pragma once
// Runs one scan through the real scan thread and keeps every report the client received.

#include "core/Privacy/IgnoreList.h"
#include "TestSupport.h"

#include "core/Common/LangText.h"
#include "core/Formats/FormatHandlers.h"
#include "core/Privacy/IgnoreList.h"
#include "core/Privacy/ScanThread.h"

#include <QTemporaryDir>

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace qvtest {

struct Report {
    qv::TPrivacyScanStatus status;
    QString path;
    qv::IPrivacyItemPtr item;
    int percent;
    QString reason;
    bool onStartingThread;
    bool running; // ScanRunning() while the client handled it
};

class ScanRecorder {
public:
    // Starts a scan and runs the event loop until its drFinished (or drCancelled) was handled and
    // its thread has ended. hook may set the cancel answer.
    void RunScan(const qv::TPrivacyScanOptions &options,
                 std::function<void(const Report &, bool &)> hook = {})
    {
        QEventLoop loop;
        QThread *me = QThread::currentThread();
        bool ended = false;
        qv::StartPrivacyScan(
            [&](qv::TPrivacyScanStatus s, const QString &p, const qv::IPrivacyItemPtr &item, bool &cancel,
                int pct, const QString &reason) {
                Report r{s, p, item, pct, reason, QThread::currentThread() == me, qv::ScanRunning()};
                reports.append(r);
                if (hook)
                    hook(r, cancel);
                if (s == qv::drFinished || s == qv::drCancelled) {
                    ended = true;
                    loop.quit();
                }
            },
            options);
        if (!ended) {
            QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a hung scan fails the test
            loop.exec();
        }
        ASSERT_TRUE(ended) << "the scan did not end";
        qv::WaitForScanThreadEnd();
    }

    QList<Report> Of(qv::TPrivacyScanStatus s) const
    {
        QList<Report> out;
        for (const Report &r : reports)
            if (r.status == s)
                out.append(r);
        return out;
    }

    QStringList FoundLocations() const
    {
        QStringList out;
        for (const Report &r : Of(qv::drFound))
            out.append(r.item->Location());
        return out;
    }

    QList<Report> reports;
};

// A scan through the real scan thread and the programs' own handler table, over a temporary folder,
// with a data folder and an ignore list of its own.
class RealScanTest : public ::testing::Test, public ScanRecorder {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        // The table of the programs; never inside a TScopedHandlerTable, which would drop it.
        qv::RegisterFormatHandlers();
        savedDataFolder = qv::UserDataFolder();
        qv::SetUserDataFolder(root + "/data");
        qv::ForgetIgnoreList();
    }
    void TearDown() override
    {
        qv::ForgetIgnoreList();
        qv::SetUserDataFolder(savedDataFolder);
    }
    void Make(const QString &rel, const QByteArray &data) { WriteFile(root + "/" + rel, data); }

    QTemporaryDir tmp;
    QString root;
    QString savedDataFolder;
};

} // namespace qvtest
