#pragma once
// One running instance of the program per user. The first process holds a lock file for its
// whole life (the kernel drops it when the process ends, however it ends) and listens on a local
// socket; a later start finds the lock taken, hands the text "QvnRestore" to the running
// instance and ends. Another program may send "QvnUninstall", which closes the main window.
//
// Both files live in the user's runtime folder ($XDG_RUNTIME_DIR, private to the user), named
// after the product and the user id: "<runtime>/Quorvane-<uid>" (socket) and ".lock" beside it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace qv {

inline constexpr char kRestoreMessage[] = "QvnRestore";
inline constexpr char kUninstallMessage[] = "QvnUninstall";
// The window to the front and on the results of the saved scan (what "quorvane --results"
// sends to the instance that runs).
inline constexpr char kResultsMessage[] = "QvnResults";

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket's file name in the runtime folder (DefaultName() for the program).
    explicit TSingleInstance(const QString &name = DefaultName(), QObject *parent = nullptr);
    ~TSingleInstance() override;

    // "Quorvane-<uid>" for a user id; DefaultName() for the user running the process.
    static QString NameForUser(uid_t uid);
    static QString DefaultName();
    // The full path of the socket for a name.
    static QString SocketPath(const QString &name);

    // Claims the instance. True when this process is the first for the name: it then holds the
    // lock until it ends and listens for messages (a socket file left by an instance that
    // crashed is removed first). False when another process holds the lock.
    bool Claim();
    bool IsFirst() const { return FFirst; }
    bool IsListening() const;
    QString Name() const { return FName; }

    // Hands a message to the instance listening on the name; waits at most timeoutMs in all.
    // True when the message was written to the running instance.
    static bool SendMessage(const QString &name, const QByteArray &message, int timeoutMs);

    // The window the two messages act on; ApplicationMainWindow() when none was set.
    void SetWindow(QWidget *window) { FWindow = window; }

    // What a message does: "QvnRestore" and "QvnResults" bring the window back from the
    // minimised state and to the front (the results themselves are the window's to show, on
    // MessageReceived), "QvnUninstall" closes it; anything else does nothing. True when it was
    // one of them.
    bool HandleMessage(const QByteArray &message);

    // Longest message taken; a connection sending more is dropped.
    static constexpr int kMaxMessageBytes = 256;
    // A connection that sends no complete message within this time is dropped.
    static constexpr int kConnectionTimeoutMs = 10000;

Q_SIGNALS:
    // Every message received, known or not, before it is acted on.
    void MessageReceived(const QByteArray &message);

private:
    void Listen();
    void AcceptConnections();
    void ReadFrom(QLocalSocket *socket, bool atEnd);
    void Deliver(const QByteArray &message);
    QWidget *TargetWindow() const;

    QString FName;
    int FLockFd = -1;
    bool FFirst = false;
    QLocalServer *FServer = nullptr;
    QPointer<QWidget> FWindow;
};

} // namespace qv
