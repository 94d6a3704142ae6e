#pragma once
// Puts a secret (a password) on the clipboard for a short while: it is marked so that clipboard
// managers keep no copy, put on the X selection too where there is one, and taken off both again
// after the hold time if they still hold what was copied (a text the user copied since stays).

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace qv {

class TSecretClipboard : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultHold{10000};

    explicit TSecretClipboard(QObject *parent = nullptr, std::chrono::milliseconds hold = kDefaultHold);
    // Takes a secret still on the clipboard off it.
    ~TSecretClipboard() override;

    void Copy(const QString &secret);
    // Takes the secret off the clipboard and the selection, where it still is.
    void ClearIfOurs();
    // Whether a copied secret waits for its hold time to end.
    bool Holding() const { return FTimer.isActive(); }

    // The MIME type and value with which KDE's and other clipboard managers are told to keep no
    // history of an entry.
    static const char *const kManagerHintType;
    static const char *const kManagerHintSecret;

private:
    QString FCopied;
    QTimer FTimer;
};

} // namespace qv
