// Test entry of the window tests: a QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM chooses another), with the settings store and the data folder in throw-away
// folders.
#include "core/Pictures/TextRecogniser.h"
#include "gui/Framework/MessageWindows.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qv::KeepRecognitionToOneThread(argv); // may start the test program again in place
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QTemporaryDir data;
    qputenv("QUORVANE_DATA_DIR", data.path().toUtf8());
    QTemporaryDir cache; // the scan index
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    qv::DestroyMessageWindows();
    return result;
}
