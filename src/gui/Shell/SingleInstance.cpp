#include "gui/Shell/SingleInstance.h"

#include "core/Common/LangText.h"
#include "gui/Framework/FormParent.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

namespace {

QString RuntimeFolder()
{
    // Qt checks that the folder belongs to the user and is private (and makes one under the
    // temporary folder when XDG_RUNTIME_DIR is not set).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

// Takes the lock when no other process holds it. Returns the descriptor, -1 with errno
// EWOULDBLOCK when another process holds it, -1 with another errno when it cannot be used.
int TakeLock(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Not inherited by programs started later (a browser opened from the program must not keep
    // the lock after the program ends).
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return fd;
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
}

} // namespace

TSingleInstance::TSingleInstance(const QString &name, QObject *parent) : QObject(parent), FName(name) {}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close(); // removes the socket file
    if (FLockFd >= 0)
        ::close(FLockFd);
}

QString TSingleInstance::NameForUser(uid_t uid)
{
    return ProductName() + u'-' + QString::number(uid);
}

QString TSingleInstance::DefaultName()
{
    return NameForUser(::getuid());
}

QString TSingleInstance::SocketPath(const QString &name)
{
    return RuntimeFolder() + u'/' + name;
}

bool TSingleInstance::Claim()
{
    if (FFirst)
        return true;
    const QString socketPath = SocketPath(FName);
    const int fd = TakeLock(socketPath + QStringLiteral(".lock"));
    if (fd >= 0) {
        FLockFd = fd;
    } else if (errno == EWOULDBLOCK) {
        return false;
    } else {
        // No lock can be taken here: the socket alone decides. A socket that answers belongs to
        // a running instance; one that does not is left over and replaced.
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            return false;
        }
    }
    FFirst = true;
    Listen();
    return true;
}

bool TSingleInstance::IsListening() const
{
    return FServer && FServer->isListening();
}

void TSingleInstance::Listen()
{
    const QString socketPath = SocketPath(FName);
    // Whatever socket file is there was left by an instance that ended without removing it.
    QLocalServer::removeServer(socketPath);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(socketPath)) {
        // The program still runs; only a later start cannot bring it to the front.
        qWarning("Cannot listen on %s: %s", qPrintable(socketPath), qPrintable(FServer->errorString()));
        return;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
}

void TSingleInstance::AcceptConnections()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
        timer->start(kConnectionTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket, false); });
        connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] { ReadFrom(socket, true); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            ReadFrom(socket, true);
            socket->deleteLater();
        });
        ReadFrom(socket, false);
    }
}

// A message is a line, ended by a line feed or by the end of the connection.
void TSingleInstance::ReadFrom(QLocalSocket *socket, bool atEnd)
{
    if (socket->property("qvDone").toBool())
        return;
    QByteArray buffer = socket->property("qvBuffer").toByteArray() + socket->readAll();
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(end).trimmed();
        buffer.remove(0, end + 1);
        Deliver(line);
    }
    if (buffer.size() > kMaxMessageBytes || atEnd) {
        // Either too long to be a message, or the sender is done and what is left is its last
        // message.
        socket->setProperty("qvDone", true);
        socket->setProperty("qvBuffer", QByteArray());
        if (buffer.size() > kMaxMessageBytes)
            socket->abort();
        else
            Deliver(buffer.trimmed());
        return;
    }
    socket->setProperty("qvBuffer", buffer);
}

void TSingleInstance::Deliver(const QByteArray &message)
{
    if (message.isEmpty())
        return;
    Q_EMIT MessageReceived(message);
    HandleMessage(message);
}

QWidget *TSingleInstance::TargetWindow() const
{
    return FWindow ? FWindow.data() : ApplicationMainWindow();
}

bool TSingleInstance::HandleMessage(const QByteArray &message)
{
    if (message == kRestoreMessage || message == kResultsMessage) {
        if (QWidget *window = TargetWindow()) {
            if (window->isMinimized())
                window->showNormal();
            else if (!window->isVisible())
                window->show();
            window->raise();
            window->activateWindow();
        }
        return true;
    }
    if (message == kUninstallMessage) {
        if (QWidget *window = TargetWindow())
            window->close();
        return true;
    }
    return false;
}

bool TSingleInstance::SendMessage(const QString &name, const QByteArray &message, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(SocketPath(name));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(message + '\n');
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(deadline.remainingTime()));
    return true;
}

} // namespace qv
