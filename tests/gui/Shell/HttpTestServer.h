#pragma once
// A small HTTP server on 127.0.0.1 for the statistics tests. It runs in a thread of its own, so
// it answers while the test's thread blocks (in a request of the code under test or while it
// waits for another process). Every connection's received bytes are recorded when it closes.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWaitCondition>

namespace qvtest {

class HttpTestServer : public QThread {
public:
    // The bytes sent back to every request once its header has arrived; empty: never answer
    // (the connection stays open until the client gives up).
    explicit HttpTestServer(QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                                                "Connection: close\r\n\r\nok")
        : m_answer(std::move(answer))
    {
        start();
        m_ready.acquire();
    }

    ~HttpTestServer() override
    {
        quit();
        wait();
    }

    quint16 Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Everything each finished connection sent, in the order the connections closed.
    QList<QByteArray> Connections() const
    {
        QMutexLocker lock(&m_mutex);
        return m_closed;
    }
    // The finished connections once there are at least count of them (or what there is when
    // timeoutMs passed first).
    QList<QByteArray> WaitForConnections(int count, int timeoutMs = 20000) const
    {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline(timeoutMs);
        while (m_closed.size() < count) {
            if (!m_changed.wait(&m_mutex, deadline))
                break;
        }
        return m_closed;
    }
    // Connections accepted so far (open or closed).
    int Accepted() const
    {
        QMutexLocker lock(&m_mutex);
        return m_accepted;
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                {
                    QMutexLocker lock(&m_mutex);
                    ++m_accepted;
                }
                auto received = std::make_shared<QByteArray>();
                auto answered = std::make_shared<bool>(false);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [=, this] {
                    received->append(socket->readAll());
                    if (!*answered && received->contains("\r\n\r\n") && !m_answer.isEmpty()) {
                        *answered = true;
                        socket->write(m_answer);
                        socket->disconnectFromHost();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [=, this] {
                    received->append(socket->readAll());
                    {
                        QMutexLocker lock(&m_mutex);
                        m_closed.append(*received);
                        m_changed.wakeAll();
                    }
                    socket->deleteLater();
                });
            }
        });
        m_ready.release();
        exec();
    }

private:
    const QByteArray m_answer;
    quint16 m_port = 0;
    QSemaphore m_ready;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    QList<QByteArray> m_closed;
    int m_accepted = 0;
};

// A port on 127.0.0.1 on which nothing listens (it was free a moment ago).
inline quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace qvtest
