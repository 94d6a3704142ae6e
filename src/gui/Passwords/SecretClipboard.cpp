/*
 * Keeps one secret at a time on the clipboard and takes it off when the hold time ends, at the
 * next Copy or on destruction. FCopied remembers the text, so that ClearIfOurs clears a clipboard
 * mode only while it still holds exactly that; an empty FCopied means there is nothing to clear.
 */
#include "gui/Passwords/SecretClipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace qv {

const char *const TSecretClipboard::kManagerHintType = "x-kde-passwordManagerHint";
const char *const TSecretClipboard::kManagerHintSecret = "secret";

namespace {

QMimeData *SecretMimeData(const QString &secret)
{
    auto *data = new QMimeData;
    data->setText(secret);
    data->setData(QString::fromLatin1(TSecretClipboard::kManagerHintType),
                  QByteArray(TSecretClipboard::kManagerHintSecret));
    return data;
}

QList<QClipboard::Mode> Modes(const QClipboard *clipboard)
{
    QList<QClipboard::Mode> modes{QClipboard::Clipboard};
    if (clipboard->supportsSelection())
        modes.append(QClipboard::Selection);
    return modes;
}

} // namespace

TSecretClipboard::TSecretClipboard(QObject *parent, std::chrono::milliseconds hold) : QObject(parent)
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(hold);
    connect(&FTimer, &QTimer::timeout, this, [this] { ClearIfOurs(); });
}

TSecretClipboard::~TSecretClipboard()
{
    ClearIfOurs();
}

void TSecretClipboard::Copy(const QString &secret)
{
    ClearIfOurs();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    for (QClipboard::Mode mode : Modes(clipboard))
        clipboard->setMimeData(SecretMimeData(secret), mode); // the clipboard takes the data
    FCopied = secret;
    // The hold starts afresh with each copy: with the default 10 seconds, a copy at 0 and another
    // at 6 are cleared at 16.
    FTimer.start();
}

void TSecretClipboard::ClearIfOurs()
{
    FTimer.stop();
    // The destructor can run after the application object has gone, when the clipboard can no
    // longer be used.
    if (FCopied.isEmpty() || !QCoreApplication::instance())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        for (QClipboard::Mode mode : Modes(clipboard))
            if (clipboard->text(mode) == FCopied)
                clipboard->clear(mode);
    }
    FCopied.fill(QChar(0));
    FCopied.clear();
}

} // namespace qv
