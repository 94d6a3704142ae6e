// quorvane: the desktop program.

#include "QuorvaneVersion.h"
#include "core/Pictures/TextRecogniser.h"
#include "core/Common/LangText.h"
#include "core/Formats/FormatHandlers.h"
#include "gui/Shell/Application.h"
#include "gui/Shell/MainWindow.h"
#include "gui/Framework/MessageWindows.h"
#include "gui/Protection/DialogPrompts.h"
#include "core/Protection/MasterPassword.h"
#include "core/Shell/Settings.h"
#include "gui/Shell/SingleInstance.h"
#include "gui/Shell/Startup.h"
#include "gui/Shell/Statistics.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPointer>

#include <cstdio>

namespace {

// How long a second start waits for the running instance to take its message.
constexpr int kRestoreWaitMs = 500;

QStringList Arguments(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace qv;
    // Before anything else: the program may be started again in place (see there).
    qv::KeepRecognitionToOneThread(argv);
    const TStartOptions options = ParseStartArguments(Arguments(argc, argv));
    switch (options.action) {
    case TStartAction::Error:
        std::fprintf(stderr, "quorvane: %s\nTry 'quorvane --help' for more information.\n",
                     qPrintable(options.error));
        return 2;
    case TStartAction::Help:
        std::fputs(StartUsage().toLocal8Bit().constData(), stdout);
        return 0;
    case TStartAction::Version:
        std::printf("quorvane %s\n", QV_VERSION);
        return 0;
    default:
        break;
    }
    if (!options.dataDir.isEmpty())
        SetUserDataFolder(options.dataDir);

    if (options.action == TStartAction::Uninstall) {
        // Nothing is shown and no instance is looked for; no display is needed
        // either.
        QCoreApplication app(argc, argv);
        SendUninstallStat();
        return 0;
    }

    // Qt 6 scales every window with the screen's pixel density, by the exact
    // factor.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(QV_APP_ID));

    TSingleInstance instance;
    if (!instance.Claim()) {
        // Another instance runs: bring it to the front and end.
        TSingleInstance::SendMessage(instance.Name(), options.results ? kResultsMessage : kRestoreMessage,
                                     kRestoreWaitMs);
        return 0;
    }

    // Every format handler takes its extensions before any window exists.
    RegisterFormatHandlers();
    LoadWebAddresses();

    QPointer<TMainWindow> mainWindow = new TMainWindow(QCoreApplication::applicationDirPath());
    instance.SetWindow(mainWindow);
    CreateMessageWindows();
    mainWindow->SetStartSwitch(options.action == TStartAction::Start);
    mainWindow->SetSecureStorageSwitch(options.secureStorage);
    mainWindow->show();
    QObject::connect(&instance, &TSingleInstance::MessageReceived, mainWindow,
                     [mainWindow](const QByteArray &m) {
                         if (m == kResultsMessage && mainWindow)
                             mainWindow->ShowSavedScanResults();
                     });
    if (options.results)
        QMetaObject::invokeMethod(
            mainWindow,
            [mainWindow] {
                if (mainWindow)
                    mainWindow->ShowSavedScanResults();
            },
            Qt::QueuedConnection);
    int code = 0;
    {
        // The master password is asked for through the program's dialogs.
        TDialogPrompts prompts;
        TGatePromptsScope gatePrompts(MasterPassword(), prompts);
        code = app.exec();
        delete mainWindow.data();
    }
    DestroyMessageWindows();
    return code;
}
