// Test entry: a QCoreApplication exists for the whole run, so tests may use threads with
// queued hand-overs, timers and QProcess.
#include "core/Pictures/TextRecogniser.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Tests never touch the real profile: the settings store and the data folder go to
    // throw-away folders unless a test chooses its own.
    qv::KeepRecognitionToOneThread(argv); // may start the test program again in place
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QTemporaryDir data;
    qputenv("QUORVANE_DATA_DIR", data.path().toUtf8());
    QTemporaryDir cache; // the scan index
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
